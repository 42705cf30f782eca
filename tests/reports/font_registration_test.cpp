/*
 * Checks the per-system lists of font paths and the registration of the first existing file from
 * such a list. The tests hand register_cyrillic_font a list and read the FontRegistration it
 * returns: the success flag, the path, the family and the console line. A successful call also
 * leaves a QFont substitution for cyrillic_font_name that outlives the call, so tests clear it
 * before they register anything. Tests that need a real font skip themselves when it is not
 * installed.
 */
#include "reports/font_registration.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <algorithm>

namespace vedrikon {
namespace {

// DejaVu Sans where this system's list looks for it (the test harness of the Windows build
// puts it into its wine prefix's C:/Windows/Fonts).
const QString dejavu = font_search_paths(current_os_name()).filter("DejaVuSans.ttf").value(0);

TEST(FontSearchPaths, ListPerOperatingSystem) {
    EXPECT_EQ(font_search_paths("Windows"),
              QStringList({"C:/Windows/Fonts/arial.ttf", "C:/Windows/Fonts/times.ttf",
                           "C:/Windows/Fonts/DejaVuSans.ttf"}));
    EXPECT_EQ(font_search_paths("Linux"),
              QStringList({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                           "/usr/share/fonts/truetype/ubuntu/Ubuntu-R.ttf"}));
    // Names other than the two above share one list; these are samples of that default.
    for (const char* other : {"darwin", "freebsd", ""}) {
        EXPECT_EQ(font_search_paths(other),
                  QStringList({"/Library/Fonts/Arial.ttf", "/Library/Fonts/Times New Roman.ttf"}));
    }
#if defined(Q_OS_LINUX)
    EXPECT_EQ(current_os_name(), "Linux");
#elif defined(Q_OS_WIN)
    EXPECT_EQ(current_os_name(), "Windows");
#endif
}

// Start-up's search on this system: the first font of its own list that is installed (on
// Windows one of C:/Windows/Fonts, with forward slashes).
TEST(FontSearchPaths, StartUpRegistersTheFirstInstalledFontOfThisSystemsList) {
    const QStringList paths = font_search_paths(current_os_name());
    const auto installed =
        std::find_if(paths.begin(), paths.end(), [](const QString& p) { return QFile::exists(p); });
    // With no font installed the iterator is the end of the list and must not be dereferenced
    // below.
    if (installed == paths.end()) GTEST_SKIP() << "none of this system's fonts is installed";
    QFont::removeSubstitutions(cyrillic_font_name);
    const FontRegistration outcome = register_cyrillic_font(paths);
    EXPECT_TRUE(outcome.registered);
    EXPECT_EQ(outcome.font_path, *installed);
    EXPECT_EQ(outcome.console_line, "✅ Регистриран шрифт за кирилица: " + *installed);
#ifdef Q_OS_WIN
    EXPECT_TRUE(outcome.font_path.startsWith("C:/Windows/Fonts/"))
        << outcome.font_path.toStdString();
#endif
    // The substitution is application-wide, so it is taken out again for whatever test runs next.
    QFont::removeSubstitutions(cyrillic_font_name);
}

class FontRegistrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // A substitution left by an earlier test would otherwise make cyrillic_font_available()
        // true before this test has registered anything.
        QFont::removeSubstitutions(cyrillic_font_name);
    }
    // Writes content into the test's folder and returns the full path. The QFile closes when it
    // goes out of scope, so the bytes are on disk before the caller uses the path. EXPECT is used
    // because ASSERT needs a function returning void.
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
    EXPECT_EQ(outcome.console_line,
              "⚠️ Не е намерен шрифт за кирилица, ще се използва "
              "Helvetica");
    EXPECT_FALSE(cyrillic_font_available());
}

TEST_F(FontRegistrationTest, FirstExistingFileIsRegistered) {
    if (!QFile::exists(dejavu)) GTEST_SKIP() << "DejaVu Sans is not installed";
    // The missing path must be passed over, and the path after DejaVu must not matter.
    const FontRegistration outcome =
        register_cyrillic_font({folder.filePath("missing.ttf"), dejavu, folder.filePath("x")});
    EXPECT_TRUE(outcome.registered);
    EXPECT_EQ(outcome.font_path, dejavu);
    EXPECT_EQ(outcome.family, "DejaVu Sans");
    EXPECT_EQ(outcome.console_line, "✅ Регистриран шрифт за кирилица: " + dejavu);
    EXPECT_TRUE(cyrillic_font_available());
    // Lower-cased, so the check does not depend on the letter case in which Qt returns the
    // substitute.
    EXPECT_EQ(QFont::substitute(cyrillic_font_name).toLower(), "dejavu sans");
}

TEST_F(FontRegistrationTest, FileThatIsNotAFontEndsTheSearch) {
    if (!QFile::exists(dejavu)) GTEST_SKIP() << "DejaVu Sans is not installed";
    const QString fake = file("fake.ttf", "this is not a TrueType font");
    // A valid font follows the fake one, so a search that went on after the failure would succeed
    // and be noticed.
    const FontRegistration outcome = register_cyrillic_font({fake, dejavu});
    EXPECT_FALSE(outcome.registered);
    EXPECT_TRUE(
        outcome.console_line.startsWith("⚠️ Грешка при регистриране на шрифт за "
                                        "кирилица: "))
        << outcome.console_line.toStdString();
    EXPECT_TRUE(outcome.console_line.contains(fake));
    // The valid file after it was not tried.
    EXPECT_FALSE(cyrillic_font_available());
}

TEST_F(FontRegistrationTest, EmptyFileAndFolderAtAListedPath) {
    // Both paths exist, as QFile::exists is also true for a folder, so the result must be the
    // registration error and not the "not found" line.
    for (const QString& path : {file("empty.ttf", {}), folder.path()}) {
        const FontRegistration outcome = register_cyrillic_font({path});
        EXPECT_FALSE(outcome.registered);
        EXPECT_TRUE(outcome.console_line.startsWith("⚠️ Грешка при регистриране"));
    }
}

}  // namespace
}  // namespace vedrikon
