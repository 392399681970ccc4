#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include <cups/cups.h>

// A print server of the test's own, on its own socket in a temporary
// folder, with one PDF-writing queue on Letter paper. Further queues with the
// same printer description may be added and removed; they print into a file
// of the server's folder, which no other test's queue writes. Stopped when
// the object goes.
//
// The PDF queue writes into PdfFolder(), inside the server's folder, so that
// two runs on one machine never see each other's files. The PDF backend
// takes its settings from its configuration folder only (/etc/cups), from
// "cups-pdf-<instance>.conf" for a queue whose device is
// "cups-pdf:/<instance>": the server writes such a file, named uniquely for
// the run, and removes it when the object goes.
class PrivateCupsServer {
public:
    static constexpr const char* kQueue = "copiva_test_pdf";

    explicit PrivateCupsServer(std::filesystem::path folder) : folder_(std::move(folder)) { }
    ~PrivateCupsServer()
    {
        Stop();
        if (!pdfSettings_.empty()) {
            std::error_code error;
            std::filesystem::remove(pdfSettings_, error);
        }
    }
    PrivateCupsServer(const PrivateCupsServer&) = delete;
    PrivateCupsServer& operator=(const PrivateCupsServer&) = delete;

    // The PDF queue's device, and the folder it writes its files into.
    const std::string& PdfDevice() const { return pdfDevice_; }
    std::filesystem::path PdfFolder() const { return folder_ / "pdf"; }

    // Empty on success, else why the server could not be had.
    std::string Start()
    {
        namespace fs = std::filesystem;
        if (::geteuid() != 0) return "the print server needs root";
        if (!fs::exists("/usr/sbin/cupsd")) return "cupsd is not installed";
        if (!fs::exists(kPpd)) return "the PDF queue's printer description is not installed";
        for (const char* sub : { "root", "spool", "tmp", "cache", "state", "log", "out", "pdf" })
            fs::create_directories(folder_ / sub);
        // The server's helpers run as another user and must reach these.
        fs::permissions(folder_,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                            | fs::perms::others_exec);
        fs::permissions(folder_.parent_path(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(folder_ / "tmp", fs::perms::all | fs::perms::sticky_bit);
        fs::permissions(folder_ / "spool", fs::perms::all | fs::perms::sticky_bit);
        fs::permissions(folder_ / "out", fs::perms::all);
        fs::permissions(folder_ / "pdf", fs::perms::all);
        if (const std::string why = WritePdfSettings(); !why.empty()) return why;
        socket_ = (folder_ / "cups.sock").string();
        {
            std::ofstream conf(folder_ / "cupsd.conf");
            conf << "Listen " << socket_ << "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                 << "BrowseLocalProtocols none\nDefaultAuthType None\n"
                 << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                 << "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n";
            std::ofstream files(folder_ / "cups-files.conf");
            const std::string f = folder_.string();
            files << "ServerRoot " << f << "/root\nRequestRoot " << f << "/spool\nTempDir " << f << "/tmp\n"
                  << "CacheDir " << f << "/cache\nStateDir " << f << "/state\nErrorLog " << f << "/log/error_log\n"
                  << "AccessLog " << f << "/log/access_log\nPageLog " << f << "/log/page_log\n"
                  << "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSandboxing Relaxed\nFileDevice Yes\n";
        }
        fs::copy_file(folder_ / "cupsd.conf", folder_ / "root" / "cupsd.conf", fs::copy_options::overwrite_existing);

        server_ = std::make_unique<QProcess>();
        server_->setProcessChannelMode(QProcess::MergedChannels);
        server_->start(QStringLiteral("/usr/sbin/cupsd"),
                       { QStringLiteral("-f"), QStringLiteral("-c"), Path("cupsd.conf"), QStringLiteral("-s"),
                         Path("cups-files.conf") });
        if (!server_->waitForStarted(10000)) return "cupsd did not start";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!fs::exists(socket_)) {
            if (server_->state() != QProcess::Running)
                return "cupsd stopped at once: " + server_->readAll().toStdString();
            if (std::chrono::steady_clock::now() > deadline) return "cupsd opened no socket";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        setenv("CUPS_SERVER", socket_.c_str(), 1);
        cupsSetServer(socket_.c_str());
        if (!AddQueue(kQueue, "Letter", pdfDevice_)) return "the PDF queue could not be added";
        return {};
    }

    // A further queue of the PDF printer's description whose default paper
    // is `pageSize`, or the description's own (A4) when it is empty. What it
    // prints goes, as PostScript, into OutputOf(name).
    bool AddQueue(const std::string& name, const std::string& pageSize = {})
    {
        return AddQueue(name, pageSize, "file://" + OutputOf(name).string());
    }
    std::filesystem::path OutputOf(const std::string& name) const { return folder_ / "out" / (name + ".ps"); }

    bool RemoveQueue(const std::string& name)
    {
        return Run("/usr/sbin/lpadmin", { QStringLiteral("-x"), QString::fromStdString(name) });
    }
    // The queue the server calls its default.
    bool SetDefaultQueue(const std::string& name)
    {
        return Run("/usr/sbin/lpadmin", { QStringLiteral("-d"), QString::fromStdString(name) });
    }

    // Waits until every job of the queue has completed.
    bool WaitForCompletedJobs(std::chrono::seconds limit, const std::string& queue = kQueue)
    {
        // Two conditions must hold in the same round: no unfinished job, and at least one
        // completed one. The second keeps a queue whose job has not arrived yet from counting as
        // done, so a queue that never gets a job runs into the limit and gives false. Earlier
        // completed jobs satisfy it too, so a new job has to be submitted before waiting.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            QProcess lpstat;
            lpstat.start(QStringLiteral("/usr/bin/lpstat"),
                         { QStringLiteral("-W"), QStringLiteral("not-completed"), QStringLiteral("-o"),
                           QString::fromStdString(queue) });
            // The exit code matters because a failed lpstat may print nothing, which would look
            // like an empty queue.
            if (lpstat.waitForFinished(10000) && lpstat.exitCode() == 0 && lpstat.readAll().trimmed().isEmpty()) {
                QProcess done;
                done.start(QStringLiteral("/usr/bin/lpstat"),
                           { QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"),
                             QString::fromStdString(queue) });
                if (done.waitForFinished(10000) && !done.readAll().trimmed().isEmpty()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    // The queue stays but refuses every new job.
    bool RejectJobs() { return Run("/usr/sbin/cupsreject", { QString::fromLatin1(kQueue) }); }

    void Stop()
    {
        // Asks the server to end and gives it 10 seconds before killing it. A second call finds no
        // process and does nothing, so the destructor may follow an explicit Stop. The folder and
        // its files are left in place.
        if (server_ && server_->state() != QProcess::NotRunning) {
            server_->terminate();
            if (!server_->waitForFinished(10000)) {
                server_->kill();
                server_->waitForFinished(5000);
            }
        }
        server_.reset();
    }

private:
    // The PDF backend's settings for this server's queue: its files go into
    // PdfFolder(), its log beside the server's.
    std::string WritePdfSettings()
    {
        namespace fs = std::filesystem;
        std::random_device random;
        const std::string instance = "copiva" + std::to_string(::getpid()) + "x" + std::to_string(random() % 1000000);
        const fs::path settings = fs::path(kPdfSettingsFolder) / ("cups-pdf-" + instance + ".conf");
        std::error_code error;
        if (fs::exists(settings, error)) return "the PDF queue's settings file is taken: " + settings.string();
        std::ofstream file(settings);
        file << "Out " << PdfFolder().string() << "\nLog " << (folder_ / "log").string() << "\n";
        file.close();
        if (!file) {
            fs::remove(settings, error);
            return "the PDF queue's settings cannot be written: " + settings.string();
        }
        pdfSettings_ = settings;
        pdfDevice_ = "cups-pdf:/" + instance;
        return {};
    }

    bool AddQueue(const std::string& name, const std::string& pageSize, const std::string& device)
    {
        // Placed after -p, the -E option enables the queue and makes it accept jobs; before it,
        // lpadmin would take it as a request for encryption.
        QStringList arguments { QStringLiteral("-p"),     QString::fromStdString(name),   QStringLiteral("-E"),
                                QStringLiteral("-v"),     QString::fromStdString(device), QStringLiteral("-P"),
                                QString::fromLatin1(kPpd) };
        if (!pageSize.empty()) arguments << QStringLiteral("-o") << QString::fromStdString("PageSize=" + pageSize);
        return Run("/usr/sbin/lpadmin", arguments);
    }

    static constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
    static constexpr const char* kPdfSettingsFolder = "/etc/cups";

    QString Path(const char* name) const { return QString::fromStdString((folder_ / name).string()); }

    bool Run(const char* program, const QStringList& arguments)
    {
        QProcess process;
        process.start(QString::fromLatin1(program), arguments);
        // Blocks for up to 20 seconds. A program that cannot be started, runs too long, crashes or
        // exits with a code other than 0 gives false.
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    std::filesystem::path folder_;
    std::filesystem::path pdfSettings_;
    std::string pdfDevice_;
    std::string socket_;
    // Null before Start and after Stop.
    std::unique_ptr<QProcess> server_;
};
