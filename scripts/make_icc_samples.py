#!/usr/bin/env python3
"""Writes the ICC profile samples of tests/files/iccProfile/ with lcms2 itself
(through ctypes, so nothing needs compiling) and, when OpenColorIO's tools are
installed, ociobakelut:

  rec2020-gamma24.icc   matrix/TRC RGB profile: Rec. 2020 primaries, D65, gamma 2.4
  warm-grade.icc        a LUT-based display profile baked by ociobakelut from a small grade; read
                        through its B2A table, which holds the display part, not the grade
  lab-identity.icm      lcms2's abstract L*a*b* identity profile: three components, not RGB
  grey-gamma22.icc      grey profile (one component): refused
  cmyk-simple.icc       CMYK output profile with tiny tables (four components): refused
  not-a-profile.icc     text: refused
  truncated.icc         the first 400 bytes of rec2020-gamma24.icc: refused
  oversized-table.icc   230 bytes whose B2A0 table claims 255 grid points and 15 channels,
                        which lcms2 would allocate (480 MB) before finding the file ends: refused

Usage: scripts/make_icc_samples.py [OUTPUT_FOLDER]
"""
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile

lcms = ctypes.CDLL("liblcms2.so.2")
for name in ("cmsCreateRGBProfile", "cmsCreateGrayProfile", "cmsCreateLab4Profile", "cmsCreateProfilePlaceholder",
             "cmsBuildGamma", "cmsPipelineAlloc", "cmsStageAllocCLut16bit", "cmsMLUalloc"):
    getattr(lcms, name).restype = ctypes.c_void_p
for name in ("cmsCloseProfile", "cmsFreeToneCurve", "cmsPipelineFree", "cmsMLUfree"):
    getattr(lcms, name).argtypes = [ctypes.c_void_p]
lcms.cmsBuildGamma.argtypes = [ctypes.c_void_p, ctypes.c_double]
lcms.cmsSaveProfileToFile.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
lcms.cmsWriteTag.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p]
lcms.cmsMLUalloc.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
lcms.cmsMLUsetASCII.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
lcms.cmsPipelineAlloc.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32]
lcms.cmsStageAllocCLut16bit.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32,
                                        ctypes.c_void_p]
lcms.cmsPipelineInsertStage.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
for name in ("cmsSetDeviceClass", "cmsSetColorSpace", "cmsSetPCS"):
    getattr(lcms, name).argtypes = [ctypes.c_void_p, ctypes.c_uint32]
lcms.cmsSetProfileVersion.argtypes = [ctypes.c_void_p, ctypes.c_double]


def signature(text):
    return struct.unpack(">I", text.encode("ascii"))[0]


class CIExyY(ctypes.Structure):
    _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double), ("Y", ctypes.c_double)]


D65 = CIExyY(0.3127, 0.3290, 1.0)
D50 = CIExyY(0.3457, 0.3585, 1.0)


def describe(profile, text):
    mlu = lcms.cmsMLUalloc(None, 1)
    lcms.cmsMLUsetASCII(mlu, b"en", b"US", text.encode("ascii"))
    lcms.cmsWriteTag(profile, signature("desc"), mlu)
    lcms.cmsMLUfree(mlu)


def save(profile, path, description):
    describe(profile, description)
    if not lcms.cmsSaveProfileToFile(profile, path.encode()):
        sys.exit("make_icc_samples: could not write " + path)
    lcms.cmsCloseProfile(profile)


def rec2020_gamma24(path):
    primaries = (CIExyY * 3)(CIExyY(0.708, 0.292, 1.0), CIExyY(0.170, 0.797, 1.0), CIExyY(0.131, 0.046, 1.0))
    gamma = lcms.cmsBuildGamma(None, 2.4)
    curves = (ctypes.c_void_p * 3)(gamma, gamma, gamma)
    profile = lcms.cmsCreateRGBProfile(ctypes.byref(D65), primaries, curves)
    lcms.cmsFreeToneCurve(gamma)
    save(profile, path, "Rec. 2020 gamma 2.4")


def grey_gamma22(path):
    gamma = lcms.cmsBuildGamma(None, 2.2)
    profile = lcms.cmsCreateGrayProfile(ctypes.byref(D50), ctypes.c_void_p(gamma))
    lcms.cmsFreeToneCurve(gamma)
    save(profile, path, "Grey gamma 2.2")


def lab_identity(path):
    save(lcms.cmsCreateLab4Profile(None), path, "Lab identity")


def clut_pipeline(inputs, outputs, table):
    pipeline = lcms.cmsPipelineAlloc(None, inputs, outputs)
    entries = (ctypes.c_uint16 * len(table))(*table)
    stage = lcms.cmsStageAllocCLut16bit(None, 2, inputs, outputs, entries)
    lcms.cmsPipelineInsertStage(pipeline, 1, stage)  # 1: at the end
    return pipeline


def corners(inputs):
    """The corners of a 2-point grid, first input slowest, as 0 or 1."""
    return [[(n >> (inputs - 1 - i)) & 1 for i in range(inputs)] for n in range(1 << inputs)]


def cmyk_simple(path):
    # PCS (L*a*b*, 16-bit encoding) to CMYK: C, M, Y from the inverse of L*, no black.
    to_cmyk = []
    for lab in corners(3):
        ink = 65535 * (1 - lab[0])
        to_cmyk += [ink, ink, ink, 0]
    # CMYK to L*a*b*: lighter with less ink, neutral a* b* (0x8080).
    to_lab = []
    for cmyk in corners(4):
        to_lab += [65535 * (4 - sum(cmyk)) // 4, 0x8080, 0x8080]
    profile = lcms.cmsCreateProfilePlaceholder(None)
    lcms.cmsSetProfileVersion(profile, 2.1)  # tables as lut16Type
    lcms.cmsSetDeviceClass(profile, signature("prtr"))
    lcms.cmsSetColorSpace(profile, signature("CMYK"))
    lcms.cmsSetPCS(profile, signature("Lab "))
    lcms.cmsWriteTag(profile, signature("wtpt"), ctypes.byref((ctypes.c_double * 3)(0.9642, 1.0, 0.8249)))
    for tag, pipeline in (("B2A0", clut_pipeline(3, 4, to_cmyk)), ("A2B0", clut_pipeline(4, 3, to_lab))):
        lcms.cmsWriteTag(profile, signature(tag), pipeline)
        lcms.cmsPipelineFree(pipeline)
    save(profile, path, "Simple CMYK")


def oversized_table(path):
    # lut16Type: 3 inputs, 15 outputs, 255 grid points, identity matrix, two
    # entries per 1D table; the tables themselves are missing.
    table = b"mft2" + bytes(4) + bytes([3, 15, 255, 0]) + struct.pack(">9i", 65536, 0, 0, 0, 65536, 0, 0, 0, 65536)
    table += struct.pack(">HH", 2, 2) + bytes(64)
    offset = 128 + 4 + 12
    size = offset + len(table)
    header = struct.pack(">I", size) + b"lcms" + struct.pack(">I", 0x02100000) + b"mntr" + b"RGB " + b"Lab "
    header += bytes(12) + b"acsp" + bytes(28) + struct.pack(">3i", 63190, 65536, 54061) + bytes(48)
    with open(path, "wb") as out:
        out.write(header + struct.pack(">I", 1) + b"B2A0" + struct.pack(">II", offset, len(table)) + table)


def warm_grade(path):
    ociobakelut = shutil.which("ociobakelut")
    if not ociobakelut:
        print("make_icc_samples: ociobakelut not found, warm-grade.icc not written", file=sys.stderr)
        return
    with tempfile.TemporaryDirectory() as folder:
        grade = os.path.join(folder, "warm-grade.cube")
        with open(grade, "w") as out:
            out.write("LUT_3D_SIZE 5\n")
            steps = [i / 4 for i in range(5)]
            for b in steps:
                for g in steps:
                    for r in steps:
                        out.write("%.6f %.6f %.6f\n" % (min(1.0, 0.04 + 0.92 * r ** 0.9 + 0.03 * g),
                                                          0.02 + 0.92 * g, 0.9 * b ** 1.1 + 0.04 * r))
        subprocess.run([ociobakelut, "--lut", grade, "--format", "icc", "--cubesize", "9", "--description",
                        "Warm grade", path], check=True)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "files",
                                                                "iccProfile")
    os.makedirs(folder, exist_ok=True)
    at = lambda name: os.path.join(folder, name)
    rec2020_gamma24(at("rec2020-gamma24.icc"))
    warm_grade(at("warm-grade.icc"))
    lab_identity(at("lab-identity.icm"))
    grey_gamma22(at("grey-gamma22.icc"))
    cmyk_simple(at("cmyk-simple.icc"))
    with open(at("not-a-profile.icc"), "w") as out:
        out.write("This is a text file, not an ICC profile.\n")
    with open(at("rec2020-gamma24.icc"), "rb") as whole, open(at("truncated.icc"), "wb") as out:
        out.write(whole.read()[:400])
    oversized_table(at("oversized-table.icc"))


if __name__ == "__main__":
    main()
