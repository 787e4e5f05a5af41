/*
 * Builds the converter window's widgets and menus, sends each user action (buttons, menu items,
 * field edits, version choice) to the AppDelegate controller, and carries out the KVNPlatform
 * calls that the controller makes back. Data flows one way: the controller changes its own state
 * and then calls controllerStateChanged, which rereads all of that state and refreshes the labels,
 * counters, export button and version list. File panels and alerts are window-modal but open
 * without blocking. Their results reach the controller later through completion callbacks. The
 * construction order matters: widgets first, then the controller, then the menus, because the Help
 * menu reads the controller's links.
 */
#include "app/shell/ConverterWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/KVNPreviewPicture.h"
#include "app/KVNResources.h"
#include "app/KVNValueTransformers.h"
#include "app/ZKApp.h"
#include "app/shell/LUTPreviewView.h"
#include "app/shell/ZKDropFilesView.h"

namespace kvn {

namespace {

QString nameFilterFor(const QStringList& types) {
    QStringList patterns;
    for (const QString& type : types)
        patterns << "*." + type;
    return QString("Files (%1)").arg(patterns.join(' '));
}

// Makes sure a saved file carries one of the allowed extensions.
std::filesystem::path withAllowedExtension(const QString& chosen, const QStringList& types) {
    // With no allowed types, the chosen name is kept unchanged.
    if (types.isEmpty()) return chosen.toStdString();
    // The suffix is lower-cased before the lookup, so "Look.CUBE" is kept when the list holds
    // "cube".
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    if (types.contains(suffix)) return chosen.toStdString();
    // The first type is appended rather than replacing the suffix: "look.txt" with {"dat"} becomes
    // "look.txt.dat".
    return (chosen + "." + types.first()).toStdString();
}

QString describeLUT(const tintwell::LUT& lut) {
    // Only the kind "LUT1D" reads as 1D and every other kind is shown as 3D; a 33-point cube gives
    // "33-point 3D LUT".
    return QString("%1-point %2 LUT").arg(lut.size()).arg(lut.archiveKind() == "LUT1D" ? "1D" : "3D");
}

} // namespace

ConverterWindow::ConverterWindow(AppDelegate::Services services) {
    buildWidgets();
    // The controller is made only after the widgets exist, so any platform call it makes into the
    // window finds them; controllerStateChanged returns early while controller_ is still null.
    controller_ = std::make_unique<AppDelegate>(*this, std::move(services));
    buildMenus(); // the Help menu offers only the addresses the controller has
    // Files dropped on the content view go straight to the controller once registerForDroppedFiles
    // turns drops on.
    dropView_->dropDelegate = controller_.get();
}

ConverterWindow::~ConverterWindow() = default;

void ConverterWindow::launch() {
    // The will-finish callback runs before the window is shown and the did-finish callback after
    // it.
    controller_->applicationWillFinishLaunching();
    show();
    controller_->applicationDidFinishLaunching();
}

void ConverterWindow::buildWidgets() {
    setWindowTitle("KVN Converter");
    // The drop view is both the central widget and the parent of every control, so a drop anywhere
    // on the content lands on it.
    dropView_ = new ZKDropFilesView(this);
    auto* layout = new QVBoxLayout(dropView_);

    lutPreview_ = new LUTPreviewView(dropView_);
    lutPreview_->setObjectName("lutPreview");
    lutPreview_->setMinimumSize(360, 300);
    lutPreview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Stretch factor 1 gives the preview all the spare height, and the rows below keep their
    // natural size.
    layout->addWidget(lutPreview_, 1);

    auto* info = new QHBoxLayout;
    fileNameLabel_ = new QLabel(dropView_);
    fileNameLabel_->setObjectName("fileNameLabel");
    QFont bold = fileNameLabel_->font();
    bold.setBold(true);
    fileNameLabel_->setFont(bold);
    lutCaption_ = new QLabel(dropView_);
    lutCaption_->setObjectName("lutDescription");
    // The placeholder colour shows the LUT description as secondary text next to the bold file
    // name.
    lutCaption_->setForegroundRole(QPalette::PlaceholderText);
    info->addWidget(fileNameLabel_, 1);
    info->addWidget(lutCaption_);
    layout->addLayout(info);
    layout->addLayout(buildFields());

    auto* buttons = new QHBoxLayout;
    auto* openButton = new QPushButton("Open Cube LUT...", dropView_);
    connect(openButton, &QPushButton::clicked, this, [this] { controller_->setLUT(); });
    exportButton_ = new QPushButton(dropView_);
    exportButton_->setObjectName("exportButton");
    // As the default button, the export button is triggered by Enter in the window.
    exportButton_->setDefault(true);
    connect(exportButton_, &QPushButton::clicked, this, [this] { controller_->exportLUT(); });
    buttons->addWidget(openButton);
    buttons->addStretch(1);
    buttons->addWidget(exportButton_);
    layout->addLayout(buttons);
    exportSummary_ = new QLabel(dropView_);
    exportSummary_->setObjectName("exportSummary");
    exportSummary_->setWordWrap(true);
    exportSummary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The summary stays hidden until controllerStateChanged gives it non-empty text.
    exportSummary_->hide();
    layout->addWidget(exportSummary_);
    setCentralWidget(dropView_);
    resize(720, 720);

    // The dialog is made once, hidden, and reused by showPreferencesWindow; its parent owns it.
    preferencesWindow_ = new QDialog(this);
    preferencesWindow_->setWindowTitle("Preferences");
    auto* preferencesLayout = new QVBoxLayout(preferencesWindow_);
    preferencesLayout->addWidget(new QLabel("The converter has no preferences to set.", preferencesWindow_));
}

QLayout* ConverterWindow::buildFields() {
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Creates the edit and its counter through the member-pointer references and derives object
    // names from the label, for example "nameField" and "nameCounter".
    const auto addField = [&](const QString& label, QLineEdit*& edit, QLabel*& counter, KVNTextField which) {
        auto* row = new QHBoxLayout;
        edit = new QLineEdit(dropView_);
        counter = new QLabel(dropView_);
        edit->setObjectName(label.toLower() + "Field");
        counter->setObjectName(label.toLower() + "Counter");
        // Reserving the width of "16/16" stops the row from reflowing as the counter's digits
        // change.
        counter->setMinimumWidth(counter->fontMetrics().horizontalAdvance("16/16"));
        counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(edit, 1);
        row->addWidget(counter);
        form->addRow(label + ":", row);
        // textEdited fires only for user typing and not for setText, so setFieldText does not loop
        // back into controlTextDidChange.
        connect(edit, &QLineEdit::textEdited, this,
                [this, which] { controller_->controlTextDidChange(which); });
    };
    addField("Name", nameField_, nameCounter_, KVNTextField::Name);
    addField("Comment", commentField_, commentCounter_, KVNTextField::Comment);
    versionChoice_ = new QComboBox(dropView_);
    versionChoice_->setObjectName("versionChoice");
    form->addRow("DAT version:", versionChoice_);
    // textActivated fires only on a user choice, so the programmatic refill in
    // controllerStateChanged does not reach the controller.
    connect(versionChoice_, &QComboBox::textActivated, this,
            [this](const QString& version) { controller_->setSelectedKVNVersion(version); });
    return form;
}

void ConverterWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Open Cube LUT...", QKeySequence::Open, this, [this] { controller_->setLUT(); });
    file->addAction("&Export...", QKeySequence(Qt::CTRL | Qt::Key_E), this,
                    [this] { controller_->exportLUT(); });
    file->addSeparator();
    file->addAction("Choose Preview Image...", this, [this] { controller_->setPreview(); });
    file->addAction("Reset Preview Image", this, [this] { controller_->resetPreview(); });
    file->addSeparator();
    file->addAction("Preferences...", QKeySequence::Preferences, this,
                    [this] { controller_->openPreferences(); });
    file->addAction("&Quit", QKeySequence::Quit, this, [this] { close(); });
    QMenu* help = menuBar()->addMenu("&Help");
    // An entry whose address the build did not set would only beep: leave it out.
    const KVNLinks& links = controller_->links();
    // Takes a pointer to the controller's opener; the lambda calls it through controller_ when the
    // entry is chosen.
    const auto addLink = [&](const QString& address, const QString& title, void (AppDelegate::*open)()) {
        if (!address.isEmpty()) help->addAction(title, this, [this, open] { (controller_.get()->*open)(); });
    };
    addLink(links.converterWebsite, "Kelvane Converter Website", &AppDelegate::openKelvaneConverterWebsite);
    addLink(links.kelvaneWebsite, "Kelvane Website", &AppDelegate::openKelvaneWebsite);
    addLink(links.supportEmail, "Email Support", &AppDelegate::emailSupport);
    addLink(links.makerWebsite, "Meshwright", &AppDelegate::openMeshwrightWebite);
    // The separator is added only when at least one link entry was.
    if (!help->isEmpty()) help->addSeparator();
    help->addAction("About KVN Converter", this, [this] { showAboutWindow(); });
}

void ConverterWindow::showAboutWindow() {
    const QString version = QString("Version %1 (Build %2)").arg(shortVersionString(), buildVersionString());
    // The About box reads the website from the build links directly, not from the controller.
    const QString home = KVNLinks::fromBuild().kelvaneWebsite;
    QString text = "<p><b>KVN Converter</b></p><p>" + version + "</p>";
    if (!home.isEmpty()) text += QString("<p><a href=\"%1\">%1</a></p>").arg(home.toHtmlEscaped());
    QMessageBox::about(this, "About KVN Converter", text);
}

// --- KVNPlatform ------------------------------------------------------------------

void ConverterWindow::runOpenPanel(const KVNOpenPanelRequest& request, KVNPanelCompletion completion) {
    // Heap-allocated and deleted on close; the completion always runs once, with false and an
    // empty path on cancel.
    auto* dialog = new QFileDialog(this, request.message);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(nameFilterFor(request.allowedFileTypes));
    connect(dialog, &QFileDialog::finished, this, [dialog, completion](int result) {
        // The selection is read inside finished, before WA_DeleteOnClose destroys the dialog.
        const QStringList chosen = dialog->selectedFiles();
        const bool ok = result == QDialog::Accepted && !chosen.isEmpty();
        completion(ok, ok ? std::filesystem::path(chosen.first().toStdString()) : std::filesystem::path());
    });
    dialog->open();
}

void ConverterWindow::runSavePanel(const KVNSavePanelRequest& request, KVNPanelCompletion completion) {
    auto* dialog = new QFileDialog(this, request.message);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setLabelText(QFileDialog::Accept, request.prompt);
    dialog->setNameFilter(nameFilterFor(request.allowedFileTypes));
    // The dialog's default suffix covers names typed without an extension; withAllowedExtension
    // still checks the result afterwards.
    if (!request.allowedFileTypes.isEmpty()) dialog->setDefaultSuffix(request.allowedFileTypes.first());
    if (!request.suggestedName.isEmpty()) dialog->selectFile(request.suggestedName);
    // The types are copied into the lambda because the request reference is not kept beyond this
    // call.
    const QStringList types = request.allowedFileTypes;
    connect(dialog, &QFileDialog::finished, this, [dialog, completion, types](int result) {
        const QStringList chosen = dialog->selectedFiles();
        const bool ok = result == QDialog::Accepted && !chosen.isEmpty();
        completion(ok, ok ? withAllowedExtension(chosen.first(), types) : std::filesystem::path());
    });
    dialog->open();
}

void ConverterWindow::beep() {
    QApplication::beep();
}

void ConverterWindow::log(const QString& line) {
    ZKApp::log(line);
}

// Window-modal and opened without a nested event loop, like the panels: the
// window stays responsive behind it and the controller carries on at once.
void ConverterWindow::showFailure(const QString& message, const QString& reason) {
    // The reason goes in the informative text, under the main message.
    auto* alert = new QMessageBox(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
    alert->setObjectName("failureMessage");
    alert->setInformativeText(reason);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

void ConverterWindow::openURL(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

std::optional<QImage> ConverterWindow::loadImage(const std::filesystem::path& url, QString& failureReason) {
    return loadPreviewPicture(url, previewPictureLimit(), failureReason);
}

// The screen in device pixels: the preview never shows more than that.
QSize ConverterWindow::previewPictureLimit() const {
    const QScreen* shownOn = screen();
    // Falls back to 3840×2160 while the window is not yet on a screen.
    if (!shownOn) return {3840, 2160};
    // Logical size times the device pixel ratio: 1920×1080 at ratio 2 gives 3840×2160.
    return shownOn->size() * shownOn->devicePixelRatio();
}

QImage ConverterWindow::namedImage(const QString& name) {
    return namedImageResource(name);
}

QStringList ConverterWindow::decodableImageTypes() {
    return previewPictureFileTypes();
}

void ConverterWindow::registerForDroppedFiles() {
    dropView_->setAcceptDrops(true);
}

void ConverterWindow::activateApplication() {
    raise();
    activateWindow();
}

void ConverterWindow::terminate() {
    QCoreApplication::quit();
}

bool ConverterWindow::endEditingInWindow() {
    return ZKApp::endEditingInWindow(this);
}

void ConverterWindow::showPreferencesWindow() {
    preferencesWindow_->show();
    preferencesWindow_->raise();
    preferencesWindow_->activateWindow();
}

QLineEdit* ConverterWindow::field(KVNTextField which) const {
    // Every value other than Name maps to the comment field.
    return which == KVNTextField::Name ? nameField_ : commentField_;
}

QString ConverterWindow::fieldText(KVNTextField which) {
    return field(which)->text();
}

void ConverterWindow::setFieldText(KVNTextField which, const QString& text) {
    QLineEdit* edit = field(which);
    // Keep the caret where the user typed when the text is only shortened.
    const int cursor = std::min<int>(edit->cursorPosition(), static_cast<int>(text.size()));
    edit->setText(text);
    edit->setCursorPosition(cursor);
}

void ConverterWindow::setPreviewLUT(const tintwell::LUTPtr& lut) {
    // A null LUT blanks the caption while the preview still receives the null.
    lutCaption_->setText(lut ? describeLUT(*lut) : QString());
    lutPreview_->setLut(lut);
}

void ConverterWindow::setPreviewImage(const QImage& image) {
    lutPreview_->setPreviewImage(image);
}

void ConverterWindow::controllerStateChanged() {
    if (!controller_) return;
    const AppDelegate& state = *controller_;
    nameCounter_->setText(state.nameLength());
    nameCounter_->setVisible(state.showNameLength());
    commentCounter_->setText(state.commentLength());
    commentCounter_->setVisible(state.showCommentLength());
    exportButton_->setText(state.exportTitle());
    exportSummary_->setText(state.exportSummary());
    exportSummary_->setVisible(!state.exportSummary().isEmpty());
    {
        // Blocks the combo's signals while it is refilled and reselected.
        const QSignalBlocker blocker(versionChoice_);
        // The list is rebuilt only when the count differs, so an ordinary refresh keeps the
        // existing items.
        if (versionChoice_->count() != state.availableKVNVersions().size()) {
            versionChoice_->clear();
            versionChoice_->addItems(state.availableKVNVersions());
        }
        versionChoice_->setCurrentText(state.selectedKVNVersion());
    }
    const auto& path = state.openedLUTPath();
    const auto name =
        filenameFromURL(path ? std::optional<QString>(QString::fromStdString(*path)) : std::nullopt);
    fileNameLabel_->setText(name.value_or("Identity (no file opened)"));
}

void ConverterWindow::closeEvent(QCloseEvent* event) {
    // Closing is always accepted; the controller is told only afterwards.
    event->accept();
    controller_->windowWillClose();
}

} // namespace kvn
