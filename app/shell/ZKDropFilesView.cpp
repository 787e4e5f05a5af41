#include "app/shell/ZKDropFilesView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/AppDelegate.h"

namespace kvn {

namespace {

KVNDragInfo dragInfoFrom(const QMimeData* mime) {
    KVNDragInfo info;
    if (!mime || !mime->hasUrls()) return info;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) info.paths.push_back(url.toLocalFile().toStdString());
    info.offersFileNames = !info.paths.empty();
    return info;
}

} // namespace

ZKDropFilesView::ZKDropFilesView(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
}

void ZKDropFilesView::dragEnterEvent(QDragEnterEvent* event) {
    if (!dropDelegate || !dragInfoFrom(event->mimeData()).offersFileNames) return event->ignore();
    if (dropDelegate->draggingEntered() == AppDelegate::kGenericDragOperation) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void ZKDropFilesView::dropEvent(QDropEvent* event) {
    if (!dropDelegate) return event->ignore();
    if (dropDelegate->performDragOperation(dragInfoFrom(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace kvn
