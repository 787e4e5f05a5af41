#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "app/KVNResources.h"
#include "app/ZKApp.h"
#include "app/shell/ConverterWindow.h"

namespace {

kvn::AppDelegate::Services quietServices() {
    kvn::AppDelegate::Services services;
    services.openLUT = [](const std::filesystem::path&) { return tintwell::LUTPtr(); };
    services.recordEvent = [](const std::string&, const std::optional<tintwell::Dictionary>&) {};
    return services;
}

class Window : public ::testing::Test {
  protected:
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
    QTest::keyClicks(nameField, "abcdefghijklmnopq");
    EXPECT_EQ(nameField->text(), "abcdefghijklmnop");
    EXPECT_EQ(nameCounter->text(), "16/16");
    EXPECT_FALSE(nameCounter->isHidden());
    EXPECT_EQ(window.controller().openedLUT()->title(), std::optional<std::string>("abcdefghijklmnop"));

    nameField->selectAll();
    QTest::keyClick(nameField, Qt::Key_Backspace);
    EXPECT_EQ(nameCounter->text(), "0/16");
    EXPECT_TRUE(nameCounter->isHidden());
}

TEST_F(Window, EndingEditingCommitsAndKeepsTheFieldFocused) {
    nameField->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return nameField->hasFocus(); }));
    QTest::keyClicks(nameField, "look");
    QSignalSpy finished(nameField, &QLineEdit::editingFinished);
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

} // namespace
