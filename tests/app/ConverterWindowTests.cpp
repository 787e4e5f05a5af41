/*
 * Tests the converter window with its real widgets under a Qt test platform: typing in the name
 * field, the help menu, ending editing, built-in resources, drops, the save panel, and grabs of
 * what is drawn. Window uses services that open nothing and ignore events; WorkingWindow puts in
 * the library's real reader, so that sample files can be dropped and exported. Widgets are found
 * by their object names, and the file dialog and message box are found as the window's children
 * once they appear. Screenshot tests run only on the xcb platform and compare pixels of the
 * preview and of the failure message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "QtPrinters.h"

#include <set>

#include <unistd.h>

#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/KVNResources.h"
#include "app/LUTAppAdditions.h"
#include "app/ZKApp.h"
#include "lut/formats/LUTExportDecision.h"
#include "app/shell/ConverterWindow.h"
#include "app/shell/LUTPreviewView.h"
#include "app/shell/ZKDropFilesView.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"

namespace {

// The reader returns no LUT and events are dropped; the links stay empty, so the help menu offers
// no addresses.
kvn::AppDelegate::Services quietServices() {
    kvn::AppDelegate::Services services;
    services.openLUT = [](const std::filesystem::path&, std::string&) { return tintwell::LUTPtr(); };
    services.recordEvent = [](const std::string&, const std::optional<tintwell::Dictionary>&) {};
    return services;
}

// Types each character as a key press would; QTest::keyClicks knows only
// ASCII keys.
void typeText(QWidget* field, const QString& text) {
    // Each character is sent as a key event carrying its own text, so the field treats it as
    // typed, multi-byte letters included.
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
}

class Window : public ::testing::Test {
  protected:
    // The window must be active for focus and key events to reach the name field.
    void SetUp() override {
        window.launch();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        nameField = window.findChild<QLineEdit*>("nameField");
        nameCounter = window.findChild<QLabel*>("nameCounter");
        ASSERT_TRUE(nameField && nameCounter);
    }

    kvn::ConverterWindow window{quietServices()};
    QLineEdit* nameField = nullptr;
    QLabel* nameCounter = nullptr;
};

TEST_F(Window, TypingASeventeenthCharacterCutsTheName) {
    nameField->setFocus();
    // The seventeenth letter is refused: the field, the counter and the LUT's title all stop at
    // 16.
    QTest::keyClicks(nameField, "abcdefghijklmnopq");
    EXPECT_EQ(nameField->text(), "abcdefghijklmnop");
    EXPECT_EQ(nameCounter->text(), "16/16");
    EXPECT_FALSE(nameCounter->isHidden());
    EXPECT_EQ(window.controller().openedLUT()->title(), std::optional<std::string>("abcdefghijklmnop"));

    // Clearing the field brings the counter to 0 and hides it.
    nameField->selectAll();
    QTest::keyClick(nameField, Qt::Key_Backspace);
    EXPECT_EQ(nameCounter->text(), "0/16");
    EXPECT_TRUE(nameCounter->isHidden());
}

// The DAT file keeps 16 bytes of UTF-8: typing stops there, at a whole
// character, and the counter counts those bytes.
TEST_F(Window, TypingMultiByteTextStopsAtWhatTheFileKeeps) {
    const struct {
        QString typed;
        QString kept;
        const char* counter;
    } cases[] = {
        {QString::fromUtf8("Größe ästhetik ü"), QString::fromUtf8("Größe ästheti"), "16/16"},
        {QString::fromUtf8("日本語のコメントです"), QString::fromUtf8("日本語のコ"), "15/16"},
    };
    // Japanese letters take 3 bytes each in UTF-8: five make 15 bytes, and a sixth would make 18,
    // so typing stops at five with "15/16".
    for (const auto& c : cases) {
        nameField->clear();
        nameField->setFocus();
        typeText(nameField, c.typed);
        EXPECT_EQ(nameField->text(), c.kept);
        EXPECT_EQ(nameCounter->text(), c.counter);
        EXPECT_EQ(window.controller().openedLUT()->title(), std::optional<std::string>(c.kept.toStdString()));
    }
}

// Each keystroke replaces the title while the preview thread copies the LUT
// (a 1D LUT is re-bounded to a cube before rendering). Run under
// ThreadSanitizer this is where a torn title would show.
TEST_F(Window, TypingWhileA1DLUTRendersKeepsWholeTitles) {
    auto curves = tintwell::LUT1D::LUTIdentityOfSize(1024, 0.0, 1.0);
    curves->setPassthroughFileOptions({{"cube", {{"fileTypeVariant", "Resolve"}}}});
    window.controller().setOpenedLUT(curves);
    nameField->setFocus();
    // Twelve rounds of clearing, typing and starting a render; the last title typed is "take 11".
    for (int i = 0; i < 12; ++i) {
        nameField->clear();
        QTest::keyClicks(nameField, QString("take %1").arg(i));
        window.lutPreview().setLut(curves); // a render that copies the LUT's fields
    }
    EXPECT_EQ(curves->title(), std::optional<std::string>("take 11"));
    // Generous: under ThreadSanitizer each render takes seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.lutPreview().isRenderPending(); }, 120000));
}

TEST_F(Window, TheHelpMenuOffersOnlyConfiguredAddresses) {
    // Collects the entries of the Help menu, leaving out separators.
    const auto helpEntries = [](kvn::ConverterWindow& converter) {
        QStringList titles;
        for (QAction* menu : converter.menuBar()->actions())
            if (menu->text() == "&Help")
                for (QAction* entry : menu->menu()->actions())
                    if (!entry->isSeparator()) titles << entry->text();
        return titles;
    };
    EXPECT_EQ(helpEntries(window), QStringList{"About KVN Converter"}) << "no address is configured";

    kvn::AppDelegate::Services configured = quietServices();
    // Only the main website and the support address are set: the two empty addresses give no
    // entries, and the About entry is always there.
    configured.links = {"https://kelvane.example", "", "support@kelvane.example", ""};
    kvn::ConverterWindow partly(configured);
    EXPECT_EQ(helpEntries(partly), QStringList({"Kelvane Website", "Email Support", "About KVN Converter"}));
}

TEST_F(Window, EndingEditingCommitsAndKeepsTheFieldFocused) {
    nameField->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return nameField->hasFocus(); }));
    QTest::keyClicks(nameField, "look");
    QSignalSpy finished(nameField, &QLineEdit::editingFinished);
    // Ending editing emits editingFinished once, which commits the text, and leaves focus and text
    // in the field.
    EXPECT_TRUE(kvn::ZKApp::endEditingInWindow(&window));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(nameField->hasFocus());
    EXPECT_EQ(nameField->text(), "look");
}

TEST(Resources, DefaultPreviewPictureIsBuiltIn) {
    const QImage image = kvn::namedImageResource("FakeQuillon");
    EXPECT_EQ(image.size(), QSize(512, 512));
    EXPECT_TRUE(kvn::namedImageResource("NoSuchPicture").isNull());
    EXPECT_TRUE(kvn::decodableImageFileTypes().contains("png"));
}

// The window with the library's real reader, for drops and exports.
class WorkingWindow : public ::testing::Test {
  protected:
    // Keeps the quiet events but takes the standard reader, so real files on disk can be opened.
    static kvn::AppDelegate::Services readingServices() {
        kvn::AppDelegate::Services services = quietServices();
        services.openLUT = kvn::AppDelegate::Services::standard().openLUT;
        return services;
    }
    void SetUp() override {
        window.launch();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    static QString samplePath() { return QStringLiteral(TINTWELL_RESOURCE_DIR "/samples/warm-film.cube"); }

    // Sends a drag-enter and then a drop at the centre of the drop view, as a drag from the
    // desktop would, and keeps whether the drop was accepted.
    void drop(const QList<QUrl>& urls) {
        auto* target = window.findChild<kvn::ZKDropFilesView*>();
        ASSERT_TRUE(target);
        QMimeData data;
        data.setUrls(urls);
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        lastDropAccepted = dropped.isAccepted();
    }

    kvn::ConverterWindow window{readingServices()};
    bool lastDropAccepted = false;
};

TEST_F(WorkingWindow, DroppingACubeFileOpensItAndPreviewsIt) {
    // The second URL does not exist, but only the first file of a drop is opened, so the drop is
    // still accepted.
    drop({QUrl::fromLocalFile(samplePath()), QUrl::fromLocalFile("/nowhere/second.cube")});
    EXPECT_TRUE(lastDropAccepted);
    EXPECT_EQ(window.controller().openedLUTPath(), std::optional<std::string>(samplePath().toStdString()));
    EXPECT_EQ(window.controller().openedLUT()->size(), 33u);
    EXPECT_EQ(window.lutPreview().lut(), window.controller().openedLUT());
    EXPECT_EQ(window.findChild<QLabel*>("fileNameLabel")->text(), "warm-film.cube");
    EXPECT_EQ(window.findChild<QLineEdit*>("nameField")->text(), "") << "the file's TITLE is not shown";
}

TEST_F(WorkingWindow, DroppingSomethingElseKeepsTheLUT) {
    const tintwell::LUTPtr before = window.controller().openedLUT();
    // A file that cannot be read is refused and the label still says no file is open.
    drop({QUrl::fromLocalFile("/nowhere/missing.cube")});
    EXPECT_FALSE(lastDropAccepted);
    EXPECT_EQ(window.controller().openedLUT(), before);
    EXPECT_EQ(window.findChild<QLabel*>("fileNameLabel")->text(), "Identity (no file opened)");
}

// The export button opens the save panel; the test answers it like a user
// typing a file name, and reads the written file back.
TEST_F(WorkingWindow, ExportWritesTheTypedNameIntoALegacyDAT) {
    ASSERT_TRUE(window.controller().setLUTWithURL(samplePath().toStdString()));
    auto* nameField = window.findChild<QLineEdit*>("nameField");
    nameField->setFocus();
    QTest::keyClicks(nameField, "Warm");
    auto* versions = window.findChild<QComboBox*>("versionChoice");
    // Changing the index does not emit textActivated, so the signal is emitted by hand, the way a
    // user's choice would send it.
    versions->setCurrentIndex(1);
    emit versions->textActivated(versions->currentText());
    EXPECT_EQ(window.controller().selectedKVNVersion(), "Version 1 (Legacy)");

    auto* button = window.findChild<QPushButton*>("exportButton");
    ASSERT_TRUE(button && button->isEnabled());
    EXPECT_EQ(button->text(), "Export KVN LUT...");
    QTest::mouseClick(button, Qt::LeftButton);
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (panel = window.findChild<QFileDialog*>()) && panel->isVisible(); }));
    EXPECT_EQ(panel->windowTitle(), "Export KVN DAT LUT");

    QTemporaryDir folder;
    // No extension is given; the file is expected at the path with .dat added.
    const QString chosen = folder.filePath("legacy"); // the panel adds the extension
    panel->selectFile(chosen);
    static_cast<QDialog*>(panel)->accept(); // what the Save button does
    const std::filesystem::path written = (chosen + ".dat").toStdString();
    ASSERT_TRUE(std::filesystem::exists(written));
    const tintwell::LUTPtr read = tintwell::LUT::LUTFromURL(written);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 64u);
    EXPECT_EQ(read->title(), std::optional<std::string>("Warm"));
    EXPECT_EQ(kvn::sourceFormatterOptionsExposed(*read)->at("fileTypeVariant"), "v1 (Legacy)");
    auto* summary = window.findChild<QLabel*>("exportSummary");
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->isVisible());
    EXPECT_TRUE(summary->text().startsWith("Exported: resampled 33 → 64.")) << summary->text().toStdString();
    // The same conversion the decision makes, compared point for point.
    tintwell::LUTExportDecision decision;
    decision.setFormatterID("kvnDAT");
    decision.setFileTypeVariant("v1 (Legacy)");
    decision.setOption1("64");
    tintwell::LUTPtr conformed;
    ASSERT_TRUE(decision.dataFromLUTByApplyingDecision(*window.controller().openedLUT(), &conformed));
    // Version 1 rounds to codes of 1/1008: every point lies within half a code.
    double largest = 0;
    for (size_t b = 0; b < 64; ++b)
        for (size_t g = 0; g < 64; ++g)
            for (size_t r = 0; r < 64; ++r) {
                const tintwell::LUTColor in = *conformed->colorAtR(r, g, b), out = *read->colorAtR(r, g, b);
                largest = std::max({largest, std::abs(in.red() - out.red()),
                                    std::abs(in.green() - out.green()), std::abs(in.blue() - out.blue())});
            }
    // Rounding to steps of 1/1008 moves a value by at most half a step; 1e-9 allows for
    // floating-point error.
    EXPECT_LE(largest, 0.5 / 1008.0 + 1e-9);
}

// Grabs of the real window under an X server (run through xvfb-run).
class Screenshot : public WorkingWindow {
  protected:
    void SetUp() override {
        // Without a window manager the window may never become active, so only exposure is waited
        // for.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
        // A bare X server has no window manager to make the window active.
        window.launch();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    kvn::LUTPreviewView& preview() { return window.lutPreview(); }
    // The short wait after the render lets the result be painted before a grab.
    void waitForRender() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !preview().isRenderPending(); }, 5000));
        QTest::qWait(50);
    }
    // The right half of the preview as drawn at the given split.
    QImage rightHalfAt(float mask) {
        preview().setMaskAmount(mask);
        const QImage grab = preview().grab().toImage();
        // Keeps the right half of the grab, leaving out two columns at the centre.
        return grab.copy(grab.width() / 2 + 2, 0, grab.width() / 2 - 2, grab.height());
    }
    // Mean absolute difference per colour channel on the 0–255 scale; both images must be the same
    // size.
    static double meanDifference(const QImage& a, const QImage& b) {
        double total = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                         std::abs(qBlue(p) - qBlue(q));
            }
        return total / (3.0 * a.width() * a.height());
    }
};

TEST_F(Screenshot, ThePortraitIsShownAndTheLUTSideDiffers) {
    waitForRender();
    const QImage original = rightHalfAt(1.0f);
    // The portrait fills the picture area: far from a black frame.
    const QRgb middle = original.pixel(original.width() / 4, original.height() / 2);
    // A black or missing picture would sum to less than 60 over the three channels.
    EXPECT_GT(qRed(middle) + qGreen(middle) + qBlue(middle), 60);
    // With the identity loaded, moving the split from 1.0 to 0.5 changes the right half by less
    // than 1.5 on average.
    EXPECT_LT(meanDifference(original, rightHalfAt(0.5f)), 1.5) << "the identity changes nothing";

    ASSERT_TRUE(window.controller().setLUTWithURL(samplePath().toStdString()));
    waitForRender();
    EXPECT_GT(meanDifference(original, rightHalfAt(0.5f)), 3.0) << "the warm look shows right of the line";
    EXPECT_LT(meanDifference(original, rightHalfAt(1.0f)), 1.5) << "left of the line stays untouched";

    // Saves a grab only when the environment names a path.
    if (const QByteArray path = qgetenv("KVN_SCREENSHOT_PATH"); !path.isEmpty()) {
        preview().setMaskAmount(0.5f);
        QTest::qWait(50);
        EXPECT_TRUE(window.grab().save(QString::fromLocal8Bit(path)));
    }
}

// A failed export tells the user on screen: the message names the file and
// the system's reason, and the window grab shows it over the window.
TEST_F(Screenshot, AFailedExportShowsTheFileAndTheReason) {
    QTemporaryDir folder;
    // Root writes into read-only folders: there a file standing where a folder
    // should be makes the write fail instead.
    const bool root = ::geteuid() == 0;
    QString chosen;
    const char* reason = root ? "Not a directory" : "Permission denied";
    if (root) {
        QFile blocker(folder.filePath("notAFolder"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        chosen = folder.filePath("notAFolder/look.dat");
    } else {
        // Without write permission on the folder, creating the file fails with "Permission
        // denied".
        ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        chosen = folder.filePath("look.dat");
    }
    QTest::mouseClick(window.findChild<QPushButton*>("exportButton"), Qt::LeftButton);
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (panel = window.findChild<QFileDialog*>()) && panel->isVisible(); }));
    panel->selectFile(chosen);
    static_cast<QDialog*>(panel)->accept();

    QMessageBox* alert = nullptr;
    // The failure message is found by its object name once it is visible, and must name the chosen
    // path and the system's reason.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (alert = window.findChild<QMessageBox*>("failureMessage")) && alert->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    EXPECT_TRUE(alert->text().contains(chosen)) << alert->text().toStdString();
    EXPECT_TRUE(alert->informativeText().contains(reason)) << alert->informativeText().toStdString();

    // What the user sees: the message's own pixels, with its text drawn.
    QTest::qWait(100);
    const QImage shown = alert->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(shown.width(), 200);
    std::set<QRgb> colours;
    // Samples every other pixel; more than 8 colours means text and icon were drawn, not an empty
    // box.
    for (int y = 0; y < shown.height(); y += 2)
        for (int x = 0; x < shown.width(); x += 2)
            colours.insert(shown.pixel(x, y));
    EXPECT_GT(colours.size(), 8u) << "text and icon, not a blank box";
    if (const QByteArray path = qgetenv("KVN_FAILURE_SCREENSHOT_PATH"); !path.isEmpty()) {
        EXPECT_TRUE(window.screen()->grabWindow(0).save(QString::fromLocal8Bit(path)));
    }

    alert->accept();
    // Write permission is given back so the temporary folder can be removed.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
