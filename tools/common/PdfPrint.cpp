#include "tools/common/PdfPrint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel::common {

namespace {

// Runs argv without a shell (no path is ever read as shell syntax) and
// waits for it; its output goes to /dev/null.
int run(const std::vector<std::string>& argv) {
    // What the caller printed must not be printed again by the child.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string absolute(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : std::string();
}

}  // namespace

bool print_html_to_pdf(const std::string& html, const std::string& pdf, const std::string& browser,
                       std::string& error) {
    const std::string page = absolute(html);
    const auto slash = pdf.find_last_of('/');
    const std::string folder = absolute(slash == std::string::npos ? "." : pdf.substr(0, slash == 0 ? 1 : slash));
    if (page.empty() || folder.empty()) {
        error = "cannot find " + (page.empty() ? html : pdf);
        return false;
    }
    const std::string out = folder + "/" + (slash == std::string::npos ? pdf : pdf.substr(slash + 1));
    const std::string program = browser.empty() ? "chromium" : browser;
    // A fresh profile folder each time: the browser must be able to write one.
    char profile[] = "/tmp/vantrel-chromium-XXXXXX";
    if (!::mkdtemp(profile)) {
        error = "cannot make a browser profile folder in /tmp";
        return false;
    }
    std::vector<std::string> argv = {"timeout", "120", program, "--headless", "--disable-gpu"};
    if (::geteuid() == 0) argv.emplace_back("--no-sandbox");
    argv.push_back(std::string("--user-data-dir=") + profile);
    argv.emplace_back("--no-pdf-header-footer");
    argv.push_back("--print-to-pdf=" + out);
    argv.push_back("file://" + page);
    ::unlink(out.c_str());
    const int rc = run(argv);
    run({"rm", "-rf", profile});
    struct stat st {};
    if (rc != 0 || ::stat(out.c_str(), &st) != 0 || st.st_size <= 0) {
        error = "could not print " + out + " with " + program;
        return false;
    }
    return true;
}

}  // namespace vantrel::common
