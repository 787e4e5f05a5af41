// The converter window's drop target: accepts dropped files and hands them to
// the controller, which decides; draws nothing of its own.
#pragma once

#include <QWidget>

namespace kvn {

class AppDelegate;

class ZKDropFilesView : public QWidget {
    Q_OBJECT
  public:
    explicit ZKDropFilesView(QWidget* parent = nullptr);

    AppDelegate* dropDelegate = nullptr; // not owned

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace kvn
