// The KVN converter: opens Cube LUTs by drop, open panel or command line,
// previews them and exports them as Kelvane DAT files.
#include <QApplication>

#include "app/KVNResources.h"
#include "app/LUTFileOpening.h"
#include "app/ZKApp.h"
#include "app/shell/ConverterWindow.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The application identifier also names the per-user data folder.
    QApplication::setApplicationName(kvn::bundleIdentifier());
    QApplication::setApplicationVersion(kvn::shortVersionString());

    kvn::ConverterWindow window;
    window.launch();
    const QStringList arguments = QApplication::arguments();
    // Files handed over by the desktop arrive as arguments, as paths or as
    // file URLs; each is opened as a drop would be.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        window.controller().applicationOpenFile(kvn::pathFromArgument(arguments[i]).string());

    const int status = QApplication::exec();
    window.controller().applicationWillTerminate();
    return status;
}
