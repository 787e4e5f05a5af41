/*
 * Implements the converter's controller: each user action runs a platform panel whose completion
 * callback feeds setLUTWithURL, writeExport or setPreviewImage, and each of these ends by calling
 * controllerStateChanged so the window rereads the shown properties. The opened LUT, its path, the
 * export summary and the field counters are the shared state; opening or resetting a LUT clears
 * the title, description and summary together. applicationWillFinishLaunching must run first: it
 * fills the version list and installs an identity LUT and the default picture before drops are
 * registered at launch end.
 */
#include "app/AppDelegate.h"

#include <QTextBoundaryFinder>

#include "app/LUTAppAdditions.h"
#include "app/LUTExportSummary.h"
#include "app/LUTFileOpening.h"
#include "app/ZKApp.h"
#include "lut/formats/LUTExportRequest.h"
#include "lut/formats/LUTFormatter.h"
#include "lut/formats/io/LUTFileWriting.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"

namespace kvn {

namespace {

constexpr const char* kCubeFormatterID = "cube";
constexpr const char* kKVNFormatterID = "kvnDAT";
const QString kDefaultPreviewImageName = QStringLiteral("FakeQuillon");
// Edge length of the placeholder identity LUT used whenever no LUT is opened.
constexpr size_t kIdentitySize = 17;

QString lengthCounter(qsizetype length) {
    // Shows the byte count against the 16-byte field limit, for example 5 gives "5/16".
    return QString("%1/16").arg(length);
}

qsizetype utf8Length(const QString& text) {
    return text.toUtf8().size();
}

// The longest start of the text, in whole characters, whose UTF-8 form fits in
// `limit` bytes. Cuts fall between grapheme clusters: cutting inside one
// would keep an "e" and drop the accent typed after it, or keep half an emoji.
QString truncatedToByteLimit(const QString& text, qsizetype limit) {
    if (utf8Length(text) <= limit) return text;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype keep = 0;
    // toNextBoundary returns -1 once the text is exhausted, which ends the loop. Example with
    // limit 16: fifteen ASCII letters followed by "é" come to 17 bytes; the boundary at 15 fits in
    // 15 bytes and is kept, while the one at 16 needs 17 and breaks, so fifteen characters remain.
    for (qsizetype next = boundaries.toNextBoundary(); next > 0; next = boundaries.toNextBoundary()) {
        if (utf8Length(text.left(next)) > limit) break;
        keep = next;
    }
    return text.left(keep);
}

QString notACubeReason(const tintwell::LUT& lut) {
    const std::string id = sourceFormatterID(lut).value_or("");
    // Prefers the formatter's display name and falls back to its ID; a LUT with no recorded source
    // format gives an empty ID.
    const tintwell::LUTFormatter* formatter = tintwell::LUTFormatter::LUTFormatterWithID(id);
    const std::string name =
        formatter && !formatter->formatterName().empty() ? formatter->formatterName() : id;
    return QString("It is a %1 file; the converter opens Cube LUTs only.").arg(QString::fromStdString(name));
}

QString quotedPath(const std::filesystem::path& url) {
    // Wraps the path in typographic quotes for the failure messages.
    return QString("“%1”").arg(QString::fromStdString(url.string()));
}

} // namespace

KVNLinks KVNLinks::fromBuild() {
    // The four addresses come from build definitions; any of them may be empty, which openLink
    // answers with a beep.
    return {QStringLiteral(KVN_KELVANE_WEBSITE_URL), QStringLiteral(KVN_CONVERTER_WEBSITE_URL),
            QStringLiteral(KVN_SUPPORT_EMAIL), QStringLiteral(KVN_MAKER_WEBSITE_URL)};
}

AppDelegate::Services AppDelegate::Services::standard() {
    // Supplies the library opener, ZKApp's event recorder, the hardware identifier, the build's
    // links and the reporting switch.
    return {&openLUTFile, &ZKApp::trackEvent, &ZKApp::hardwareIdentifier, KVNLinks::fromBuild(),
            &ZKApp::eventReportingEnabled};
}

AppDelegate::AppDelegate(KVNPlatform& platform, Services services)
    : platform_(platform), services_(std::move(services)) {}

// --- user actions -------------------------------------------------------------

void AppDelegate::setLUT() {
    // Commits text still being typed, so a pending field edit reaches the LUT before the sheet
    // takes focus.
    platform_.endEditingInWindow();
    platform_.runOpenPanel({"Choose a Resolve Cube LUT.", {kCubeFormatterID}},
                           [this](bool ok, const std::filesystem::path& chosen) {
                               if (ok) setLUTWithURL(chosen);
                           });
}

void AppDelegate::setPreview() {
    platform_.endEditingInWindow();
    platform_.runOpenPanel({"Choose a preview image.", platform_.decodableImageTypes()},
                           [this](bool ok, const std::filesystem::path& chosen) {
                               if (!ok) return;
                               // The event is recorded before loading, so a failed load is counted
                               // as well.
                               recordEvent("set_preview");
                               QString reason;
                               std::optional<QImage> image = platform_.loadImage(chosen, reason);
                               if (!image) {
                                   platform_.beep();
                                   platform_.showFailure(
                                       QString("The picture %1 couldn't be loaded.").arg(quotedPath(chosen)),
                                       reason);
                               }
                               // A failed load passes nullopt, so setPreviewImage puts the default
                               // picture back instead of keeping the old one.
                               setPreviewImage(std::move(image));
                           });
}

void AppDelegate::resetPreview() {
    recordEvent("reset_preview");
    setPreviewImage(std::nullopt);
}

// --- export -----------------------------------------------------------------------

bool AppDelegate::exportsCube() const {
    // True only when the LUT has a recorded source format other than Cube; a missing format
    // selects the DAT branch.
    const auto source = sourceFormatterID(*openedLUT_);
    return source && *source != kCubeFormatterID;
}

void AppDelegate::exportLUT() {
    platform_.endEditingInWindow();
    tintwell::LUTExportRequest choices;
    KVNSavePanelRequest request{"Export", {}, {}, {}};
    if (exportsCube()) {
        request.allowedFileTypes = {"cube"};
        request.message = "Export Cube LUT";
        choices.formatterID = kCubeFormatterID;
        choices.variant = "Resolve Legacy";
    } else {
        request.suggestedName = "dit01";
        request.allowedFileTypes = {"dat"};
        request.message = "Export KVN DAT LUT";
        // Version 2 writes a 17-point DAT, while the legacy version writes a 64-point one.
        const bool version2 = selectedKVNVersion_ == kVersion2;
        choices.formatterID = kKVNFormatterID;
        choices.variant = version2 ? "v2" : "v1 (Legacy)";
        choices.options = {{"lutSize", version2 ? "17" : "64"}};
    }
    // The window's choices are fixed: a refusal here is a fault in them.
    const tintwell::LUTExportDecision decision = tintwell::decisionForExportRequest(choices, {});
    // The decision is made before the sheet opens and is captured by value, so the completion does
    // not depend on later choices in the window.
    platform_.runSavePanel(request, [this, decision](bool ok, const std::filesystem::path& chosen) {
        if (ok) writeExport(decision, chosen);
    });
}

// Conformance or writer failures are answered like a failed write: a refusal
// escaping into the event loop would end the program and lose the user's work.
void AppDelegate::writeExport(const tintwell::LUTExportDecision& decision, const std::filesystem::path& url) {
    // Kept when the formatter returns no data without throwing, so that case still gets a message.
    QString reason = QStringLiteral("The LUT couldn't be converted to this file format.");
    try {
        tintwell::LUTPtr conformed;
        const auto data = decision.dataFromLUTByApplyingDecision(*openedLUT_, &conformed);
        if (data) {
            tintwell::writeBytesAtomicallyToURL(url, *data);
            const std::string formatterID = decision.formatter()->formatterID();
            const auto options = decision.formatterOptionsFromDecision();
            recordEvent("export",
                        tintwell::Dictionary({{"format", formatterID},
                                              {"formatOptions", options ? options->at(formatterID) : nullptr},
                                              {"source_lut", serializableInfo(*openedLUT_)}}));
            summarizeWrittenFile(*data, formatterID, conformed);
            return;
        }
    } catch (const std::exception& failure) {
        reason = reasonOf(failure);
        platform_.log(QString::fromStdString(failure.what()));
    }
    reportFailedExport(url, reason);
}

// The file is read back rather than trusting the conformed LUT: the writer's
// quantization is part of what the monitor will show.
void AppDelegate::summarizeWrittenFile(const tintwell::Bytes& data, const std::string& formatterID,
                                       const tintwell::LUTPtr& conformed) {
    const tintwell::LUTPtr written = tintwell::LUT::LUTFromData(data, formatterID);
    // A file that cannot be read back falls back to the conformed LUT; when both are missing, the
    // summary is emptied rather than left describing an older export.
    const tintwell::LUTPtr& measured = written ? written : conformed;
    exportSummary_ = measured
                         ? summarizeExport(*openedLUT_, conformed ? *conformed : *measured, *measured).text()
                         : QString();
    platform_.controllerStateChanged();
}

void AppDelegate::reportFailedExport(const std::filesystem::path& url, const QString& reason) {
    platform_.beep();
    platform_.log("write unsuccessful");
    platform_.showFailure(QString("The LUT couldn't be exported to %1.").arg(quotedPath(url)), reason);
}

void AppDelegate::reportFailedOpen(const std::filesystem::path& url, const QString& reason) {
    platform_.beep();
    platform_.showFailure(QString("The LUT %1 couldn't be opened.").arg(quotedPath(url)), reason);
}

void AppDelegate::openPreferences() {
    recordEvent("open_preferences");
    platform_.showPreferencesWindow();
}

void AppDelegate::openKelvaneConverterWebsite() {
    openLink(services_.links.converterWebsite, "view_converter_website");
}

void AppDelegate::openKelvaneWebsite() {
    openLink(services_.links.kelvaneWebsite, "view_kelvane_website");
}

void AppDelegate::emailSupport() {
    const QString address = services_.links.supportEmail;
    // An empty address stays empty, so openLink beeps instead of opening a bare "mailto:".
    openLink(address.isEmpty() ? QString() : "mailto:" + address, "send_support_email");
}

// The only link whose event goes out before the page opens.
void AppDelegate::openMeshwrightWebite() {
    // With no address, openLink does the beep and log.
    if (services_.links.makerWebsite.isEmpty()) return openLink({}, "view_meshwright_website");
    recordEvent("view_meshwright_website");
    QUrl url(services_.links.makerWebsite + "/about/meshwright");
    url.setQuery(makerWebsiteReferral(url));
    platform_.openURL(url);
}

// The hardware identifier names this machine: it goes into the link only
// while the user lets usage reports go out, and only over an encrypted
// connection. Otherwise the link still says where the visitor came from.
QString AppDelegate::makerWebsiteReferral(const QUrl& url) const {
    // An absent switch counts as reporting off. For example, with reporting on, an https address
    // and the identifier "abc", the query becomes "via=kvn-converter-abc"; plain http or reporting
    // off gives "via=kvn-converter".
    const bool reporting = services_.usageReportingEnabled && services_.usageReportingEnabled();
    const bool encrypted = url.scheme().compare("https", Qt::CaseInsensitive) == 0;
    const auto identifier = reporting && encrypted && services_.hardwareIdentifier
                                ? services_.hardwareIdentifier()
                                : std::nullopt;
    // An empty identifier is treated like a missing one, so the query never ends in a bare hyphen.
    if (!identifier || identifier->empty()) return QStringLiteral("via=kvn-converter");
    return QString("via=kvn-converter-%1").arg(QString::fromStdString(*identifier));
}

// --- other operations -----------------------------------------------------------

bool AppDelegate::setLUTWithURL(const std::filesystem::path& url) {
    tintwell::LUTPtr lut;
    std::string reason;
    try {
        lut = services_.openLUT(url, reason);
    } catch (const std::exception& failure) {
        // Any reader exception becomes the failure reason, so the same message path handles thrown
        // and returned failures.
        lut = nullptr; // an unexpected reader failure is a failed open, like any other
        reason = reasonOf(failure).toStdString();
    }
    if (!lut) {
        reportFailedOpen(url,
                         QString::fromStdString(reason.empty() ? "The file could not be read." : reason));
        return false;
    }
    // The comparison is between an optional and a string, so a LUT without a source format is also
    // refused.
    if (sourceFormatterID(*lut) != std::string(kCubeFormatterID)) {
        reportFailedOpen(url, notACubeReason(*lut));
        return false;
    }
    // The path is set after setOpenedLUT, which does not touch it for a non-null LUT; only a null
    // LUT clears it.
    setOpenedLUT(lut);
    openedLUTPath_ = url.string();
    platform_.controllerStateChanged();
    return true;
}

void AppDelegate::setOpenedLUT(tintwell::LUTPtr lut) {
    if (lut) {
        openedLUT_ = std::move(lut);
        recordEvent("open", tintwell::Dictionary({{"lut_info", serializableInfo(*openedLUT_)}}));
    } else {
        openedLUTPath_.reset();
        // The placeholder spans 0 to 1 so the preview shows the picture unchanged.
        openedLUT_ = tintwell::LUT3D::LUTIdentityOfSize(kIdentitySize, 0.0, 1.0);
    }
    // Every newly set LUT starts with an empty title and description, matching the cleared fields.
    openedLUT_->setTitle(std::string());
    openedLUT_->setDescriptionText(std::string());
    // The fields show the LUT's title and description: empty them too, and
    // refresh the counters so none keeps the old length beside an empty field.
    platform_.setFieldText(KVNTextField::Name, QString());
    platform_.setFieldText(KVNTextField::Comment, QString());
    updateStringLengths();
    exportSummary_.clear(); // it described the LUT opened before
    // A LUT read from a KVN DAT file is offered as a Cube export; any other LUT is offered as a
    // DAT export.
    exportTitle_ = sourceFormatterID(*openedLUT_) == std::string(kKVNFormatterID) ? "Export Cube LUT..."
                                                                                  : "Export KVN LUT...";
    platform_.setPreviewLUT(openedLUT_);
    platform_.controllerStateChanged();
}

void AppDelegate::setPreviewImage(std::optional<QImage> image) {
    // nullopt selects the built-in picture compiled into the resources.
    previewImage_ = image ? std::move(*image) : platform_.namedImage(kDefaultPreviewImageName);
    platform_.setPreviewImage(previewImage_);
}

qsizetype AppDelegate::limitField(KVNTextField field) {
    const QString text = platform_.fieldText(field);
    const QString limited = truncatedToByteLimit(text, kMaximumFieldBytes);
    // The text is written back only when it was cut, which avoids resetting the field on every
    // keystroke.
    if (limited.size() != text.size()) platform_.setFieldText(field, limited);
    return utf8Length(limited);
}

void AppDelegate::updateStringLengths() {
    // The visibility flags are taken from the text before limiting.
    showNameLength_ = !platform_.fieldText(KVNTextField::Name).isEmpty();
    showCommentLength_ = !platform_.fieldText(KVNTextField::Comment).isEmpty();
    nameLength_ = lengthCounter(limitField(KVNTextField::Name));
    commentLength_ = lengthCounter(limitField(KVNTextField::Comment));
    platform_.controllerStateChanged();
}

void AppDelegate::controlTextDidChange(KVNTextField field) {
    // Limiting comes first, so storeFieldInLUT stores the cut text and never more than the file
    // keeps.
    updateStringLengths();
    storeFieldInLUT(field);
}

void AppDelegate::storeFieldInLUT(KVNTextField field) {
    // Before launch sets up the identity LUT, there is nothing to store into.
    if (!openedLUT_) return;
    const std::string text = platform_.fieldText(field).toStdString();
    if (field == KVNTextField::Name)
        openedLUT_->setTitle(text);
    else
        openedLUT_->setDescriptionText(text);
}

void AppDelegate::setSelectedKVNVersion(const QString& version) {
    // Only names from the list built at launch are accepted; anything else leaves the selection
    // unchanged.
    if (!availableKVNVersions_.contains(version)) return;
    selectedKVNVersion_ = version;
    platform_.controllerStateChanged();
}

// --- application and window callbacks ---------------------------------------------

void AppDelegate::applicationWillFinishLaunching() {
    // Runs once here and again inside setOpenedLUT after the fields are cleared.
    updateStringLengths();
    availableKVNVersions_ = {kVersion2, kVersion1Legacy};
    selectedKVNVersion_ = kVersion2;
    // A null LUT installs the identity placeholder and clears the path and the fields.
    setOpenedLUT(nullptr);
    setPreviewImage(std::nullopt);
}

void AppDelegate::applicationDidFinishLaunching() {
    isInDebug_ = false;
    platform_.registerForDroppedFiles();
    recordEvent("launch");
    platform_.controllerStateChanged();
}

bool AppDelegate::applicationOpenFile(const std::string& path) {
    return setLUTWithURL(path);
}

bool AppDelegate::performDragOperation(const KVNDragInfo& drag) {
    if (!drag.offersFileNames) return false;
    // The application is brought forward even when the drop then turns out to carry no usable
    // path.
    platform_.activateApplication();
    if (drag.paths.empty() || drag.paths.front().empty()) return false;
    // Only the first dragged file is opened; any further paths are ignored.
    return setLUTWithURL(drag.paths.front());
}

void AppDelegate::windowWillClose() {
    // Closing the one window ends the program.
    platform_.terminate();
}

// --- helpers ---------------------------------------------------------------------------

void AppDelegate::recordEvent(const std::string& name, const std::optional<tintwell::Dictionary>& data) {
    // When no recorder is set, events are dropped silently.
    if (services_.recordEvent) services_.recordEvent(name, data);
}

void AppDelegate::openLink(const QString& address, const char* eventName) {
    if (address.isEmpty()) {
        platform_.beep();
        platform_.log(QString("No address is configured for %1").arg(eventName));
        return;
    }
    platform_.openURL(QUrl(address));
    // The event is recorded only after the page is handed to the browser, and never for an empty
    // address.
    recordEvent(eventName);
}

} // namespace kvn
