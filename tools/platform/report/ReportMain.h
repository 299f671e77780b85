// hj212-platform report: a station's daily or monthly report from the store.
#pragma once

namespace vantrel::platform {

int report_main(int argc, char** argv);

}  // namespace vantrel::platform
