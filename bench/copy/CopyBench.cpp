// copy_bench: seconds and peak memory of a copy of the Letter sample page
// (2550 x 3300 pixels, 300 dpi printer) through the copier's objects
// (preview pane, copy job, built-in PDF printer) on the offscreen platform,
// one copy and three, and of scanimage + img2pdf for the same page from the
// same SANE pnm device. Each case runs in a child process of its own, whose
// peak resident memory the kernel reports to wait4.

#include "CPreviewWnd.h"
#include "CopyJob.h"
#include "CopyLayout.h"
#include "ProgressBar.h"

#include "imaging/CopySettings.h"
#include "imaging/PrinterDevice.h"
#include "imaging/ScanArea.h"
#include "platform/Profile.h"
#include "TwainSources.h"

#include <QApplication>
#include <QWidget>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;

// The window's side of the job: a plain form holding the pane and the bar.
class BenchForm : public CopyJobHost {
public:
    // The area and printer are borrowed and must outlive the form; RunCopier declares them first,
    // so they are destroyed after it. The bar is made before the pane, which is handed a pointer
    // to it.
    BenchForm(CScanArea* area, PrinterDevice* printer) : area_(area), printer_(printer)
    {
        bar = new CProgressBar(&form);
        pane = new CPreviewWnd(area, printer, &form);
        pane->setGeometry(334, 84, 208, 324);
        pane->AttachToForm();
        pane->SetProgressBar(bar);
    }
    QWidget* JobWindow() override { return &form; }
    void SetJobBusy(bool busy) override { form.setEnabled(!busy); }
    void ShowCopyCount(int) override { }
    bool IsAutoCrop() override { return pane->IsAutoCrop(); }
    int GetPreviewResolution() override { return pane->GetPreviewResolution(); }
    void PrescanCropFound(const DoubleRect& crop) override { CopyLayout(area_, printer_).SetImageRect(crop); }
    // The crop is set before the zoom, the same order RunCopier uses for its own layout. The
    // layout object is made for this one call on the shared area and printer.
    void SetCropAtZoom(const DoubleRect& crop, unsigned zoom) override
    {
        CopyLayout layout(area_, printer_);
        layout.SetImageRect(crop);
        layout.SetZoom(zoom);
    }

    QWidget form;
    CProgressBar* bar = nullptr;
    CPreviewWnd* pane = nullptr;

private:
    CScanArea* area_;
    PrinterDevice* printer_;
};

// One job of `copies` copies in this process; prints its seconds.
int RunCopier(int argc, char** argv, int copies, const fs::path& work)
{
    // Widgets need the application object first. It picks its platform from QT_QPA_PLATFORM, which
    // main sets just before calling this function.
    QApplication app(argc, argv);
    CopySettings settings;
    settings.CopyNumber = static_cast<std::int16_t>(copies);
    SetCopySettings(&settings);
    // The device line has the Windows form of name, driver and port, and makes the PDF printer the
    // default one. Its folder is where the check at the end looks for the result.
    platform::WriteProfileString("windows", "device", "Copiva PDF,winspool,PDF:");
    platform::WriteProfileString("Copiva PDF", "Folder", (work / "out").string());

    // The source is found through the SANE configuration that the parent process wrote and passed
    // on in the environment. Without it the child exits with 1 and the run counts as failed.
    const std::string source = TwainSourceContaining("PNM");
    if (source.empty()) {
        std::fprintf(stderr, "no pnm source\n");
        return 1;
    }
    CScanArea area("", source);
    PrinterDevice printer;
    if (!printer.SetResolution(300)) return 1;
    BenchForm form(&area, &printer);
    // Automatic cropping is off so that the fixed crop set below decides the scanned area in each
    // run.
    form.pane->SetAutoCrop(false);
    CopyJob job(&form, &area, &printer, form.bar);
    job.SetPreviewTaken(true);
    // The whole Letter page at the copy's 240 dpi, printed at 100 per cent.
    CopyLayout layout(&area, &printer);
    // 8.5 x 11 inches at 240 dpi is 2040 x 2640 pixels, and the 240 is 80 per cent of the
    // printer's 300.
    layout.SetImageRect({ 0.0, 0.0, 8.5, 11.0 });
    layout.SetZoom(80);

    // Only the span from Start to the end of Wait is timed; starting Qt, finding the source and
    // building the form stay outside.
    const auto start = Clock::now();
    job.Start();
    job.Wait();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Copier parses this from the start of the child's output, so nothing else may be printed to
    // stdout before it.
    std::printf("%.6f\n", seconds);
    // The settings object is a local, so the shared pointer to it is cleared before it goes out of
    // scope.
    SetCopySettings(nullptr);
    return fs::exists(work / "out" / "Copiva Print.pdf") ? 0 : 1;
}

// A default Measure has ok false, so each early return in RunChild counts as a failed run.
struct Measure {
    double seconds = 0.0;
    long peakKiB = 0;
    bool ok = false;
};

// Runs `args` as a child with its output to `out` (or read back when empty).
Measure RunChild(const std::vector<std::string>& args, const fs::path& out, std::string* output = nullptr)
{
    int pipeFds[2] = { -1, -1 };
    if (output && pipe(pipeFds) != 0) return {};
    // The clock starts before the fork, so starting the program is part of the time measured here.
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (output) {
            dup2(pipeFds[1], 1);
            close(pipeFds[0]);
        } else if (!out.empty()) {
            // Only stdout is redirected, so error messages still reach the terminal. With neither
            // a file nor a string to fill, the child keeps the parent's stdout.
            std::FILE* f = std::fopen(out.c_str(), "wb");
            // _exit leaves the stdio buffers inherited from the parent unflushed, so its pending
            // text is not printed twice. The status 127 is what shells use for a command that
            // could not be run.
            if (!f) _exit(127);
            dup2(fileno(f), 1);
        }
        // execvp wants a null-terminated array of pointers. They point into args, which stays
        // alive until the program is replaced.
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (output) {
        // The parent must close its write end, or read would never report the end of the output.
        // Reading comes before waiting, because a child that filled the pipe would block while the
        // parent waited for it.
        close(pipeFds[1]);
        char buffer[256];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, std::size_t(n));
        close(pipeFds[0]);
    }
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    Measure m;
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Linux reports ru_maxrss in KiB, which is why the table divides by 1024 to print MiB.
    m.peakKiB = usage.ru_maxrss;
    // A child killed by a signal counts as failed, as does one with a non-zero exit status.
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// Starts this same program again in its --copier mode, so each job begins with a fresh process and
// its peak memory is not mixed with that of earlier jobs.
Measure Copier(const std::string& self, int copies)
{
    std::string output;
    Measure m = RunChild({ self, "--copier", std::to_string(copies) }, {}, &output);
    // The job's own time, without the program's start.
    if (m.ok) m.seconds = std::atof(output.c_str());
    return m;
}

void WriteLetterPage(const fs::path& samplePage, const fs::path& ppm)
{
    std::ifstream in(samplePage, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    // Exactly one whitespace byte separates the P6 header from the pixels. Skipping more or fewer
    // would shift all the colours.
    in.get();
    std::vector<char> row(std::size_t(width) * 3);
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    // The sample has to be at least 2550 x 3300, since the header already promises that size.
    // Wider rows lose their right end: at 2560 pixels, 7650 of 7680 bytes are written.
    for (int y = 0; y < kHeight && y < height; ++y) {
        in.read(row.data(), std::streamsize(row.size()));
        out.write(row.data(), std::streamsize(std::min<std::size_t>(row.size(), kWidth * 3)));
    }
}

}

int main(int argc, char** argv)
{
    const fs::path work = fs::temp_directory_path() / ("copy_bench." + std::to_string(getpid()));
    // The child must branch off before any folder is made. Its own pid gives a different work
    // path, so it takes the parent's from COPY_BENCH_WORK.
    if (argc == 3 && std::string(argv[1]) == "--copier") {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return RunCopier(argc, argv, std::atoi(argv[2]), fs::path(std::getenv("COPY_BENCH_WORK")));
    }

    fs::create_directories(work / "out");
    fs::create_directories(work / "sane");
    fs::create_directories(work / "windows");
    fs::create_directories(work / "xdg");
    // The XDG rules ask for a runtime folder that only its owner can enter.
    fs::permissions(work / "xdg", fs::perms::owner_all);
    const fs::path program = COPIVA_BENCH_PROGRAM_DIR;
    const fs::path page = work / "letter.ppm";
    WriteLetterPage(program / "samplepage.ppm", page);
    // dll.conf lists the backends SANE loads, so with only pnm there no real scanner is searched
    // for. Both streams are temporaries, closed and flushed at the end of their statements, before
    // any child reads the files.
    std::ofstream(work / "sane" / "dll.conf") << "pnm\n";
    std::ofstream(work / "sane" / "copiva-sources.conf") << "pnm:0 filename=" << page.string() << "\n";
    fs::copy_file(program / "windows" / "TWAIN_32.DLL", work / "windows" / "TWAIN_32.DLL");
    // Variables set here are inherited by each child started below, so scanimage and the copier
    // use the same SANE device.
    setenv("SANE_CONFIG_DIR", (work / "sane").c_str(), 1);
    setenv("COPIVA_WINDOWS_DIR", (work / "windows").c_str(), 1);
    setenv("COPIVA_PROGRAM_DIR", program.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (work / "xdg").c_str(), 1);
    setenv("TMPDIR", work.c_str(), 1);
    setenv("COPY_BENCH_WORK", work.c_str(), 1);

    const std::string self = fs::read_symlink("/proc/self/exe");
    constexpr int kRuns = 3;
    Measure one, three, scan, convert;
    // The huge start value lets the first run replace it when the minimum is taken.
    one.seconds = three.seconds = scan.seconds = convert.seconds = 1e9;
    bool ok = true;
    // The cases take turns within each run, which spreads a passing disturbance over all of them.
    // The scan must come before img2pdf, which reads the file it writes.
    for (int run = 0; run < kRuns; ++run) {
        const Measure o = Copier(self, 1), t = Copier(self, 3);
        const Measure s = RunChild({ "scanimage", "-d", "pnm:0", "--filename=" + page.string(), "--format=pnm" },
                                   work / "scan.pnm");
        const Measure c = RunChild({ "img2pdf", (work / "scan.pnm").string(), "-o", (work / "scan.pdf").string() }, {});
        ok = ok && o.ok && t.ok && s.ok && c.ok;
        // The best of the runs for time, the largest for memory.
        for (auto [best, m] : { std::pair { &one, o }, { &three, t }, { &scan, s }, { &convert, c } }) {
            best->seconds = std::min(best->seconds, m.seconds);
            best->peakKiB = std::max(best->peakKiB, m.peakKiB);
        }
    }
    if (!ok) std::fprintf(stderr, "copy_bench: a run failed (see above)\n");

    // Three copies cost one full job plus two further copies: 2.0 s and 2.6 s give 0.3 s for each
    // further one.
    const double further = (three.seconds - one.seconds) / 2;
    // The two programs run one after the other, so their times add up, while the peak is the
    // larger of the two because they never hold memory together.
    const double pipeline = scan.seconds + convert.seconds;
    const long pipelinePeak = std::max(scan.peakKiB, convert.peakKiB);
    std::printf("Copy of a Letter page (2550 x 3300, 25 MB of pixels), best of %d runs\n\n", kRuns);
    std::printf("%-34s %12s %14s\n", "", "seconds", "peak RSS MiB");
    std::printf("%-34s %12.3f %14.1f\n", "copier, one copy", one.seconds, one.peakKiB / 1024.0);
    std::printf("%-34s %12.3f %14.1f\n", "copier, three copies", three.seconds, three.peakKiB / 1024.0);
    std::printf("%-34s %12.3f %14s\n", "copier, each further copy", further, "");
    std::printf("%-34s %12.3f %14.1f\n", "scanimage (pnm) to a file", scan.seconds, scan.peakKiB / 1024.0);
    std::printf("%-34s %12.3f %14.1f\n", "img2pdf to a PDF", convert.seconds, convert.peakKiB / 1024.0);
    std::printf("%-34s %12.3f %14.1f\n", "pipeline, one copy", pipeline, pipelinePeak / 1024.0);
    std::printf("\nratios: one copy / pipeline %.2f (target <= 1), further / first %.2f (target <= 0.33), "
                "peak / pipeline peak %.2f (target < 1)\n",
                one.seconds / pipeline, further / one.seconds, double(one.peakKiB) / double(pipelinePeak));
    fs::remove_all(work);
    return ok ? 0 : 1;
}
