// The KVN converter: opens Cube LUTs by drop, open panel or command line and
// shows them ready for conversion.
#include <QApplication>

#include "app/KVNResources.h"
#include "app/ZKApp.h"
#include "app/shell/ConverterWindow.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The application identifier also names the per-user data folder.
    QApplication::setApplicationName(kvn::bundleIdentifier());
    QApplication::setApplicationVersion(kvn::shortVersionString());

    kvn::ConverterWindow window;
    window.launch();
    // Files handed over by the desktop arrive as arguments.
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        window.controller().applicationOpenFile(arguments[i].toStdString());

    const int status = QApplication::exec();
    window.controller().applicationWillTerminate();
    return status;
}
