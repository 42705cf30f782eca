#include "reports/font_registration.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QTemporaryDir>

namespace vedrikon {
namespace {

const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

TEST(FontSearchPaths, ListPerOperatingSystem) {
    EXPECT_EQ(font_search_paths("Windows"),
              QStringList({"C:/Windows/Fonts/arial.ttf", "C:/Windows/Fonts/times.ttf",
                           "C:/Windows/Fonts/DejaVuSans.ttf"}));
    EXPECT_EQ(
        font_search_paths("Linux"),
        QStringList({dejavu, "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                     "/usr/share/fonts/truetype/ubuntu/Ubuntu-R.ttf"}));
    for (const char* other : {"darwin", "freebsd", ""}) {
        EXPECT_EQ(font_search_paths(other),
                  QStringList({"/Library/Fonts/Arial.ttf", "/Library/Fonts/Times New Roman.ttf"}));
    }
#ifdef Q_OS_LINUX
    EXPECT_EQ(current_os_name(), "Linux");
#endif
}

class FontRegistrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QFont::removeSubstitutions(cyrillic_font_name);
    }
    QString file(const QString& name, const QByteArray& content) {
        QFile f(folder.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }
    QTemporaryDir folder;
};

TEST_F(FontRegistrationTest, NoListedFileExists) {
    const FontRegistration outcome =
        register_cyrillic_font({folder.filePath("a.ttf"), folder.filePath("b.ttf")});
    EXPECT_FALSE(outcome.registered);
    EXPECT_EQ(
        outcome.console_line,
        "⚠️ Не е намерен шрифт за кирилица, ще се използва "
        "Helvetica");
    EXPECT_FALSE(cyrillic_font_available());
}

TEST_F(FontRegistrationTest, FirstExistingFileIsRegistered) {
    if (!QFile::exists(dejavu)) GTEST_SKIP() << "DejaVu Sans is not installed";
    const FontRegistration outcome =
        register_cyrillic_font({folder.filePath("missing.ttf"), dejavu, folder.filePath("x")});
    EXPECT_TRUE(outcome.registered);
    EXPECT_EQ(outcome.font_path, dejavu);
    EXPECT_EQ(outcome.family, "DejaVu Sans");
    EXPECT_EQ(outcome.console_line, "✅ Регистриран шрифт за кирилица: " + dejavu);
    EXPECT_TRUE(cyrillic_font_available());
    EXPECT_EQ(QFont::substitute(cyrillic_font_name).toLower(), "dejavu sans");
}

TEST_F(FontRegistrationTest, FileThatIsNotAFontEndsTheSearch) {
    if (!QFile::exists(dejavu)) GTEST_SKIP() << "DejaVu Sans is not installed";
    const QString fake = file("fake.ttf", "this is not a TrueType font");
    const FontRegistration outcome = register_cyrillic_font({fake, dejavu});
    EXPECT_FALSE(outcome.registered);
    EXPECT_TRUE(outcome.console_line.startsWith(
        "⚠️ Грешка при регистриране на шрифт за "
        "кирилица: "))
        << outcome.console_line.toStdString();
    EXPECT_TRUE(outcome.console_line.contains(fake));
    // The valid file after it was not tried.
    EXPECT_FALSE(cyrillic_font_available());
}

TEST_F(FontRegistrationTest, EmptyFileAndFolderAtAListedPath) {
    for (const QString& path : {file("empty.ttf", {}), folder.path()}) {
        const FontRegistration outcome = register_cyrillic_font({path});
        EXPECT_FALSE(outcome.registered);
        EXPECT_TRUE(
            outcome.console_line.startsWith("⚠️ Грешка при регистриране"));
    }
}

}  // namespace
}  // namespace vedrikon
