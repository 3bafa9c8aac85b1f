// Faults of the system, one at a time: a preloaded library makes the n-th call of one
// function fail (a write, a read, a rename, a link, an allocation ...), for every n
// that a small --also all run makes. Whatever fails, the run either ends well and
// leaves the new files, or fails and leaves every earlier file as it was, byte for
// byte, with nothing beside them; it never dies of the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "trust/trust_support.h"

namespace trevask::testing {
namespace {

namespace fs = std::filesystem;

// Every entry of a folder, by name, with the bytes of a file.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path().string()) : "(other)";
    return contents;
}

std::string describe(const std::map<std::string, std::string>& expected, const std::map<std::string, std::string>& got) {
    std::string text;
    for (const auto& [name, bytes] : got) {
        const auto it = expected.find(name);
        if (it == expected.end()) text += "added " + name + "\n";
        else if (it->second != bytes) text += "changed " + name + "\n";
    }
    for (const auto& [name, bytes] : expected)
        if (!got.contains(name)) text += "removed " + name + "\n";
    return text;
}

const std::string Gene1 = ">Alpha\nACGT--ACGTAC\n>Beta\nACGT--ACGTAC\n>Gamma\nACGTAAAC--AC\n>Delta\nACGTAAAC--AC\n";
const std::string Gene2 = ">Alpha\nAC---TGA\n>Beta\nACG--TGA\n>Gamma\nACGT?TGA\n>Delta\nACGTATGA\n";
// The same as NEXUS, read through NCL, with a set and a comment.
const std::string Gene2Nexus = "#NEXUS\n[gene 2]\nbegin data; dimensions ntax=4 nchar=8; format datatype=dna gap=- missing=?;\n"
                               "matrix\nAlpha AC---TGA\nBeta ACG--TGA\nGamma ACGT?TGA\nDelta ACGTATGA\n;\nend;\n"
                               "begin sets; charset all = 1-8; end;\n";

struct FaultCase {
    const char* call;
    bool shortened = false;  // a short read or write instead of a failure
    bool nexus = false;      // the second dataset in NEXUS, read through NCL
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.call << (c.shortened ? " (short)" : "") << (c.nexus ? " (NEXUS)" : "");
}

class FaultInjection : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the address sanitizer must come first among the preloaded libraries";
#endif
        earlier_.write("gene1.fas", Gene1);
        earlier_.write("gene2.fas", Gene2);
        earlier_.write("gene2.nex", Gene2Nexus);
        arguments_ = {"--also", "all", "-o", "run.nex", "gene1.fas", GetParam().nexus ? "gene2.nex" : "gene2.fas"};
        ASSERT_EQ(run(earlier_.path(), {"--also", "all", "-o", "run.nex", "gene1.fas"}).exitCode, 0);
        fs::copy(earlier_.path() / "gene1.fas", done_.path() / "gene1.fas");
        fs::copy(earlier_.path() / "gene2.fas", done_.path() / "gene2.fas");
        fs::copy(earlier_.path() / "gene2.nex", done_.path() / "gene2.nex");
        ASSERT_EQ(run(done_.path(), arguments_).exitCode, 0);
        before_ = contentsOf(earlier_.path());
        after_ = contentsOf(done_.path());
        ASSERT_NE(before_, after_);
    }

    // Runs trevask-cli in `folder` with the fault library's settings.
    static ProcessResult run(const fs::path& folder, std::vector<std::string> arguments,
                             const std::vector<std::string>& environment = {}) {
        arguments.insert(arguments.begin(), {"-C", folder.string(), TREVASK_CLI});
        std::vector<std::string> all = environment;
        return runProgram("/usr/bin/env", arguments, std::nullopt, all);
    }

    std::vector<std::string> faultEnvironment(long at, const std::string& countFile = {}) const {
        std::vector<std::string> settings = {std::string("LD_PRELOAD=") + FAIL_NTH_CALL,
                                             std::string("TREVASK_FAIL_CALL=") + GetParam().call,
                                             "TREVASK_FAIL_AT=" + std::to_string(at)};
        if (GetParam().shortened) settings.push_back("TREVASK_FAIL_SHORT=1");
        if (!countFile.empty()) settings.push_back("TREVASK_FAIL_COUNT=" + countFile);
        return settings;
    }

    // The calls to fail: all of them in a small run, else a spread of them and all of
    // the last ones (the files are finished and put in place at the end).
    std::vector<long> strikes() {
        TempDir counting;
        fs::copy(earlier_.path(), counting.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const std::string countFile = (scratch_.path() / "count").string();
        EXPECT_EQ(run(counting.path(), arguments_, faultEnvironment(0, countFile)).exitCode, 0);
        const long total = std::stol(readFile(countFile));
        std::vector<long> at;
        constexpr long Spread = 200, Last = 80;
        for (long n = 1; n <= total; ++n)
            if (total <= Spread + Last || n > total - Last || n % ((total + Spread - 1) / Spread) == 0) at.push_back(n);
        return at;
    }

    std::vector<std::string> arguments_;
    TempDir earlier_, done_, scratch_;
    std::map<std::string, std::string> before_, after_;
};

TEST_P(FaultInjection, EveryFaultLeavesTheOldFilesOrTheNewOnes) {
    const std::vector<long> strikes = this->strikes();
    ASSERT_FALSE(strikes.empty());
    int failed = 0;
    for (const long n : strikes) {
        SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(strikes.back()));
        TempDir folder;
        fs::copy(earlier_.path(), folder.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const ProcessResult result = run(folder.path(), arguments_, faultEnvironment(n));
        ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1) << "exit " << result.exitCode << ": "
                                                                  << result.standardError;
        auto left = contentsOf(folder.path());
        // A file that cannot be removed stays; it must be one of the program's hidden
        // files, which the next run removes.
        if (std::string(GetParam().call) == "unlink")
            std::erase_if(left, [](const auto& entry) { return entry.first.find(".trevask-") != std::string::npos; });
        if (result.exitCode == 0) {
            ASSERT_EQ(describe(after_, left), "") << "a run that ended well must leave the new files";
        } else {
            ++failed;
            ASSERT_EQ(describe(before_, left), "") << "a failed run changed the files: " << result.standardError;
            ASSERT_NE(result.standardError, "") << "a failed run says why";
        }
        ASSERT_EQ(run(folder.path(), arguments_).exitCode, 0);
        ASSERT_EQ(describe(after_, contentsOf(folder.path())), "") << "the next run repairs what is left";
    }
    if (GetParam().shortened) {
        EXPECT_EQ(failed, 0) << "a short read or write is no failure";
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultInjection,
                         ::testing::Values(FaultCase{"write"}, FaultCase{"pwrite"}, FaultCase{"pread"},
                                           FaultCase{"rename"}, FaultCase{"linkat"}, FaultCase{"unlink"},
                                           FaultCase{"ftruncate"},
                                           FaultCase{"malloc"}, FaultCase{"pread", true},
                                           FaultCase{"write", true}, FaultCase{"pwrite", true},
                                           FaultCase{"malloc", false, true}, FaultCase{"pread", false, true}),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             return std::string(param.param.call) + (param.param.shortened ? "_short" : "") +
                                    (param.param.nexus ? "_nexus" : "");
                         });

}  // namespace
}  // namespace trevask::testing
