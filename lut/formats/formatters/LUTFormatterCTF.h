// Autodesk Color Transform Format files (.ctf), the Common LUT Format's
// sibling as OpenColorIO writes it: the same ProcessList of operators under a
// root whose "version" attribute gives the CTF version (matrices may carry a
// third dim, "3 4 3"). Read and written as CLF files are; errors are named
// "CTFParserError" and "CTFWriterError".
#pragma once

#include "lut/formats/formatters/LUTFormatterCLF.h"

namespace tintwell {

class LUTFormatterCTF : public LUTFormatterCLF {
  public:
    static const LUTFormatterCTF& shared();

    LUTFormatterCTF()
        : LUTFormatterCLF({.formatterID = "ctf",
                           .formatterName = "Color Transform Format",
                           .fileExtensions = {"ctf"},
                           .utiString = "com.autodesk.ctf",
                           .errorNamePrefix = "CTF"}) {}

  protected:
    const char* versionAttribute() const override { return "version=\"1.3\""; }
};

} // namespace tintwell
