// The LUT inspector: shows any LUT file the library reads as a lattice scene
// and as curves. A file given on the command line (a path or a file URL) is
// opened at start.
#include <QApplication>

#include "app/LUTFileOpening.h"
#include "app/inspector/InspectorWindow.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("lut-inspector");
    kvn::InspectorWindow window;
    window.show();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) window.openFile(kvn::pathFromArgument(arguments[1]));
    return QApplication::exec();
}
