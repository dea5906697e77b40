#include "platform/desktop/FileResources.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/platform/desktop/TestSupport.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScopedEnv;
using platform::testing::writeBytes;

class FileResourcesTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    fs::path base() const { return fs::path(tmp.path().toStdString()); }
    fs::path explicitRoot() const { return base() / "explicit"; }
    fs::path envRoot() const { return base() / "env"; }
    // No test may depend on what the build tree or an installed copy happens to hold: use names
    // no real resource has.
    ScopedEnv env{"SWISHY_RESOURCES", std::nullopt};
};

TEST_F(FileResourcesTest, RootsAreSearchedInOrder) {
    writeBytes(explicitRoot() / "zz-both.png", "explicit");
    writeBytes(envRoot() / "zz-both.png", "env");
    writeBytes(envRoot() / "zz-env-only.png", "env");
    ScopedEnv override("SWISHY_RESOURCES", envRoot().string());

    FileResources resources(explicitRoot());
    EXPECT_EQ(resources.find("zz-both", "png"), (explicitRoot() / "zz-both.png").string());
    EXPECT_EQ(resources.find("zz-env-only", "png"), (envRoot() / "zz-env-only.png").string());

    FileResources defaults;
    EXPECT_EQ(defaults.find("zz-both", "png"), (envRoot() / "zz-both.png").string())
        << "without an explicit root the environment's comes first";
    defaults.setRoot(explicitRoot());
    EXPECT_EQ(defaults.find("zz-both", "png"), (explicitRoot() / "zz-both.png").string());
}

TEST_F(FileResourcesTest, SearchRootsListEveryPlaceInOrder) {
    const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path relocated = exeDir.parent_path() / "share" / "swishy" / "resources";
    const fs::path installed = fs::path(SWISHY_DATA_DIR) / "resources";
    {
        ScopedEnv override("SWISHY_RESOURCES", envRoot().string());
        const std::vector<fs::path> expected{explicitRoot(), envRoot(), exeDir / "resources", relocated, installed};
        EXPECT_EQ(FileResources(explicitRoot()).searchRoots(), expected);
    }
    {
        ScopedEnv empty("SWISHY_RESOURCES", std::string());
        const std::vector<fs::path> expected{exeDir / "resources", relocated, installed};
        EXPECT_EQ(FileResources().searchRoots(), expected) << "an empty override is ignored";
    }
}

TEST_F(FileResourcesTest, MissingOrUnusableEntriesYieldNothing) {
    writeBytes(explicitRoot() / "zz-ball.png", "png");
    fs::create_directories(explicitRoot() / "zz-folder.png");
    FileResources resources(explicitRoot());

    EXPECT_TRUE(resources.find("zz-ball", "png"));
    EXPECT_FALSE(resources.find("zz-missing", "png"));
    EXPECT_FALSE(resources.find("zz-ball", "jpg")) << "the suffix is part of the name";
    EXPECT_FALSE(resources.find("zz-ball.png", "png"));
    EXPECT_FALSE(resources.find("zz-folder", "png")) << "a directory is not a resource";
    EXPECT_FALSE(FileResources(base() / "no such root").find("zz-ball", "png"));
}

TEST_F(FileResourcesTest, NamesThatCouldLeaveTheRootAreRefused) {
    // Files that a careless join would reach: one beside the root, one below it.
    writeBytes(base() / "zz-escape.png", "outside");
    writeBytes(explicitRoot() / "sub" / "zz-inner.png", "below");
    writeBytes(explicitRoot() / "zz-ball.png", "png");
    FileResources resources(explicitRoot());

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"../zz-escape", "png"},
        {"sub/zz-inner", "png"},
        {(base() / "zz-escape").string(), "png"},
        {"zz-ball", "png/../zz-ball.png"},
        {"zz-ball", "../png"},
        {"..", "png"},
        {"", "png"},
        {std::string("zz-ball\0", 8), "png"},
    };
    for (const auto& [name, suffix] : refused) {
        EXPECT_FALSE(resources.find(name, suffix)) << "name '" << name << "' suffix '" << suffix << "'";
    }
    EXPECT_TRUE(resources.find("zz-ball", "png")) << "an ordinary name still works";
}

}  // namespace
}  // namespace platform
