// "&Make" on the run's own thread: the window goes on while a run reads a dataset that
// does not come (a named pipe, fed by the test when it chooses), shows its progress,
// stops on Cancel and on a confirmed close, and leaves every earlier file as it was.
#include "ui_fixture.h"

#include <FL/Fl.H>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

namespace uitest {
namespace {

using trevask::testing::readFile;

class RunOnItsThread : public WindowsTest {
protected:
    RunOnItsThread() {
        EXPECT_EQ(::mkfifo(gate.c_str(), 0600), 0);
        application.setQuestionBox([this](const std::string& question, const char* yes, const char* no) {
            questions.push_back(question);
            return answer ? yes != nullptr : no == nullptr;
        });
    }
    ~RunOnItsThread() override {
        if (threaded.running()) {  // a failed test: let the run end
            feedGate();
            threaded.finishRun();
        }
    }
    // Handles events until `done` holds; false after 30 seconds.
    static bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Fl::wait(0.02);
        }
        return true;
    }
    // The dataset the run waits for, once the run opens it; nothing when the run ends first.
    void feedGate() {
        int fd = -1;
        ASSERT_TRUE(waitFor([&] {
            fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK);  // fails (ENXIO) until the run opens it
            return fd >= 0 || !threaded.running();
        }));
        if (fd < 0) return;
        const std::size_t size = std::strlen(FourTaxa);
        EXPECT_EQ(::write(fd, FourTaxa, size), static_cast<ssize_t>(size));
        ::close(fd);
    }
    // Earlier files of the output and the files beside it, and a run over them that waits
    // at its second dataset.
    void startWaitingRun() {
        form1.AlsoMrBayes1->click();
        threaded.AlsoMrBayes1->click();
        make({a}, dir.file("study.nex"));
        for (const char* name : {"study.nex", "study.mb.nex"}) earlier.push_back(readFile(dir.file(name)));
        threaded.Memo1->setText(a + "\n" + gate + "\n");
        dialogs.answers.push_back(dir.file("study.nex"));
        threaded.Make1->click();
        ASSERT_TRUE(threaded.running());
        EXPECT_FALSE(threaded.Make1->enabled());
    }
    void expectEarlierFiles() {
        EXPECT_EQ(readFile(dir.file("study.nex")), earlier[0]);
        EXPECT_EQ(readFile(dir.file("study.mb.nex")), earlier[1]);
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) entries += !entry.is_directory();
        EXPECT_EQ(entries, 5u) << "the outputs and their list, the dataset and the pipe; nothing else";
    }

    std::string a = dir.write("a.fas", FourTaxa);
    std::string gate = dir.file("gate.fas");
    std::vector<std::string> earlier;
    std::vector<std::string> questions;
    bool answer = false;
    TForm1 threaded{settings, form3, form4, dialogs};
};

TEST_F(RunOnItsThread, ShowsTheDatasetBeingReadAndCancelLeavesEveryFile) {
    startWaitingRun();
    EXPECT_FALSE(threaded.Progress1->visible()) << "shown at once: a short run would flicker";
    ASSERT_TRUE(waitFor([&] {
        return threaded.Progress1->visible() && std::string(threaded.Progress1->label() ? threaded.Progress1->label() : "") ==
                                                    "Dataset 2 of 2: gate.fas";
    })) << (threaded.Progress1->label() ? threaded.Progress1->label() : "(no progress text)");
    EXPECT_TRUE(threaded.Cancel1->visible());
    EXPECT_FALSE(threaded.StatusLine->visible());
    EXPECT_DOUBLE_EQ(threaded.Progress1->value(), 0.5);

    threaded.Cancel1->click();
    feedGate();
    ASSERT_TRUE(waitFor([&] { return !threaded.running(); }));
    EXPECT_EQ(threaded.StatusLine->text(), "Stopped: no file was written or changed");
    EXPECT_TRUE(threaded.StatusLine->visible());
    EXPECT_FALSE(threaded.Progress1->visible());
    EXPECT_FALSE(threaded.Cancel1->visible());
    EXPECT_TRUE(threaded.Make1->enabled());
    EXPECT_EQ(threaded.RichEdit1->text(), "");
    expectEarlierFiles();
}

TEST_F(RunOnItsThread, ARunThatIsNotStoppedShowsItsFileAtItsEnd) {
    startWaitingRun();
    feedGate();
    ASSERT_TRUE(waitFor([&] { return !threaded.running(); }));
    EXPECT_EQ(threaded.RichEdit1->text(), readFile(dir.file("study.nex")));
    EXPECT_NE(threaded.RichEdit1->text(), earlier[0]);
    EXPECT_EQ(threaded.StatusLine->text().rfind("Wrote study.nex (4 taxa, 16 characters, 2 datasets", 0), 0u)
        << threaded.StatusLine->text();
}

// Closing asks first: "Go on" keeps the run and the windows; "Stop and exit" stops the
// run and ends the program once it has stopped, with every earlier file as it was.
TEST_F(RunOnItsThread, ClosingDuringARunAsksWhetherToStopIt) {
    application.createForm(threaded);
    application.createForm(form3);
    threaded.set_visible();
    form3.set_visible();
    startWaitingRun();
    answer = false;
    threaded.Exit1->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("study.nex"), std::string::npos) << questions[0];
    EXPECT_TRUE(threaded.visible());
    EXPECT_TRUE(threaded.running());

    answer = true;
    Fl::e_number = 0;
    threaded.do_callback();  // the close box
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_TRUE(threaded.visible()) << "the window stays until the run has stopped";
    feedGate();
    ASSERT_TRUE(waitFor([&] { return !threaded.running(); }));
    EXPECT_FALSE(threaded.visible());
    EXPECT_FALSE(form3.visible());
    expectEarlierFiles();
}

}  // namespace
}  // namespace uitest
