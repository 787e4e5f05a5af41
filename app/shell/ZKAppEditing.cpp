// ZKApp's editing operations need widgets, so they live with the shell.
#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QWidget>

#include "app/ZKApp.h"

namespace kvn {

// Taking the focus away ends the edit (a line edit reports editingFinished,
// which commits its text); giving it back lets the user type on in the
// same field.
bool ZKApp::endEditingInWindow(QWidget* window) {
    if (!window) return false;
    QWidget* editing = window->focusWidget();
    if (!editing) return true;
    editing->clearFocus();
    if (editing->hasFocus()) return false;
    editing->setFocus(Qt::OtherFocusReason);
    return true;
}

void ZKApp::forceEndEditingInWindow(QWidget* window) {
    if (!window) return;
    if (QWidget* editing = window->focusWidget()) editing->clearFocus();
}

} // namespace kvn
