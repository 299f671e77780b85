// The host's project loader and project check on any file text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/hostrt/ProjectCheck.h"
#include "tools/hostrt/ProjectFile.h"
#include "tools/hostrt/StoredConfigWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vantrel::host::Project project;
    std::string error;
    bool loaded = false;
    try {
        project = vantrel::host::parse_project(text, "/nonexistent-project-folder");
        loaded = true;
    } catch (const vantrel::host::ProjectError& e) {
        error = e.what();
        if (error.empty()) std::abort();  // a refusal always says why
    }
    const std::vector<vantrel::host::Finding> findings =
        vantrel::host::check_project(text, loaded ? &project : nullptr, error);
    // A project that did not load has an error among the findings.
    bool any_error = false;
    for (const vantrel::host::Finding& f : findings) any_error = any_error || f.error;
    if (!loaded && !any_error) std::abort();
    if (loaded) (void)vantrel::host::write_stored_config(project.config);
    return 0;
}
