// The checked-in target data must be exactly what the generator makes, and the
// program must carry exactly the checked-in data.

#include "jobs/factory/TargetImages.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The five files that both the generator's output directory and TARGET_DATA_DIR must hold; the
// sorted copy made below is what the name lists are compared against.
const std::vector<std::string> dataFiles{"Loader1.txt", "Loader2.txt", "MemoBoot.hex", "MemoFlshCode.hex",
                                         "MemoConvFlash.hex"};

// Reads the file as raw bytes, so line endings count in every comparison; a file that cannot be
// opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Lists only regular files, then sorts them again so the order follows std::string comparison and
// matches the sorted expected names exactly.
std::vector<std::string> fileNames(const QString& dir)
{
    std::vector<std::string> names;
    for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name))
        names.push_back(name.toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TargetDataGenerator, ReproducesTheCheckedInFiles)
{
    QTemporaryDir outDir;
    ASSERT_TRUE(outDir.isValid());
    // Runs the generator into a fresh temporary directory, so earlier output cannot be mistaken
    // for this run's output; it must exit with 0, and its text is shown if it does not.
    ChildProcess generator({GEN_TARGET_IMAGES_EXE, outDir.path().toStdString()});
    ASSERT_EQ(generator.wait(120'000), 0) << generator.text();

    std::vector<std::string> expectedNames = dataFiles;
    std::sort(expectedNames.begin(), expectedNames.end());
    // Both directories must hold exactly the listed files, with none extra and none missing.
    EXPECT_EQ(fileNames(outDir.path()), expectedNames);
    EXPECT_EQ(fileNames(QStringLiteral(TARGET_DATA_DIR)), expectedNames);
    for (const std::string& name : dataFiles) {
        const std::string made = readFile(outDir.filePath(QString::fromStdString(name)).toStdString());
        // Without this check, a generated file that is missing or empty would compare equal to an
        // empty checked-in file.
        EXPECT_FALSE(made.empty()) << name;
        // Comparing with == inside EXPECT_TRUE means a mismatch reports only the file name, not
        // both whole contents.
        EXPECT_TRUE(made == readFile(std::string(TARGET_DATA_DIR) + "/" + name)) << name << " differs";
    }
}

// std::getline drops each '\n' but keeps any '\r', and a final newline adds no empty last line.
std::vector<std::string> linesOf(const std::string& name)
{
    std::istringstream in(readFile(std::string(TARGET_DATA_DIR) + "/" + name));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Copies a fixed-size array of texts into a vector, so it compares directly with linesOf.
template <std::size_t N> std::vector<std::string> asVector(const std::array<std::string, N>& texts)
{
    return {texts.begin(), texts.end()};
}

TEST(EmbeddedTargetData, MatchesTheCheckedInFilesLineByLine)
{
    const struct {
        const char* file;
        std::vector<std::string> embedded;
    } cases[] = {
        {"Loader1.txt", asVector(bootstrap::Loader1Texts())},
        {"Loader2.txt", asVector(bootstrap::Loader2Texts())},
        {"MemoBoot.hex", bootstrap::MemoBoot()},
        {"MemoFlshCode.hex", bootstrap::MemoFlshCode()},
        {"MemoConvFlash.hex", bootstrap::MemoConvFlash()},
    };
    // Each embedded sequence must equal the checked-in file's lines one for one, in order.
    for (const auto& c : cases)
        EXPECT_EQ(c.embedded, linesOf(c.file)) << c.file;
}

} // namespace
