/*
 * Turns a drag's MIME data into a KVNDragInfo of file paths and lets dropDelegate decide. Entry is
 * accepted as a copy, and a drop is accepted, only as the delegate answers; with no delegate every
 * drag is ignored.
 */
#include "app/shell/ZKDropFilesView.h"

#include <QDragEnterEvent>
#include <QDropEvent>

#include "app/AppDelegate.h"
#include "app/LUTFileOpening.h"

namespace kvn {

namespace {

KVNDragInfo dragInfoFrom(const QMimeData* mime) {
    KVNDragInfo info;
    for (const auto& path : droppedFilePaths(mime))
        info.paths.push_back(path.string());
    info.offersFileNames = !info.paths.empty();
    return info;
}

} // namespace

ZKDropFilesView::ZKDropFilesView(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
}

void ZKDropFilesView::dragEnterEvent(QDragEnterEvent* event) {
    if (!dropDelegate || !dragInfoFrom(event->mimeData()).offersFileNames) return event->ignore();
    // Any other answer neither sets the copy action nor accepts the event.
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
