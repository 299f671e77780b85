/*
 * Checks the reports written from a finished run: JUnit XML, JSON and HTML, and the Chinese
 * wording used in the HTML. The report tests share the items of mixed_run() and a header from
 * Fixture, and their expected counts and ids follow from that one list, so changing an item there
 * means revisiting them. The XML and HTML are searched as plain text with the small helpers below,
 * not parsed, so the checks depend on the exact spelling of tags and attributes.
 */
#include "tools/platform/acceptance/Report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/platform/acceptance/ReportZh.h"

namespace {

using vantrel::platform::acceptance::Item;
using vantrel::platform::acceptance::ItemVerdict;
using vantrel::platform::acceptance::Profile;
using vantrel::platform::acceptance::ReportHeader;

// Counts matches that do not overlap, going on after the end of each one. The searched text must
// not be empty, or the position would never advance.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The value of attribute `name` of the first element `tag` in xml.
std::string attribute(const std::string& xml, const std::string& tag, const std::string& name) {
    // The space after the tag keeps "testsuite" from matching a longer name such as "testsuites".
    const std::size_t element = xml.find("<" + tag + " ");
    // The leading space makes the name match whole and not as the end of another attribute. The
    // search does not stop at the end of the tag, so it should be asked only for attributes the
    // element has.
    const std::size_t at = xml.find(" " + name + "=\"", element);
    if (element == std::string::npos || at == std::string::npos) return "?";
    // The 3 covers the leading space, the equals sign and the opening quote.
    const std::size_t from = at + name.size() + 3;
    return xml.substr(from, xml.find('"', from) - from);
}

// The element from <details id="id" to its end.
std::string details_of(const std::string& html, const std::string& id) {
    const std::size_t from = html.find("<details id=\"" + id + "\"");
    // An element that is not found gives an empty string, which callers have to check before they
    // conclude anything from text being absent.
    if (from == std::string::npos) return {};
    return html.substr(from, html.find("</details>", from) - from);
}

Item item(const char* id, ItemVerdict v, bool required, const char* detail) {
    Item i;
    i.id = id;
    i.rule = std::string("the rule of ") + id;
    i.verdict = v;
    i.required = required;
    i.detail = detail;
    return i;
}

// A run with an item of each kind of outcome.
std::vector<Item> mixed_run() {
    // The order matters: the lines below and the summary test reach items by index, 1 for
    // frame.mn, 2 for history.hour and 5 for completeness.
    std::vector<Item> items = {
        item("frame.qn", ItemVerdict::Pass, true, "12 frames checked"),
        item("frame.mn", ItemVerdict::Fail, true, "3 of 120 frames break the rule"),
        item("history.hour", ItemVerdict::NotRun, true, "the station holds no hour record yet"),
        item("history.day", ItemVerdict::NotRun, false, "the station holds no day record yet"),
        item("stats.hour", ItemVerdict::Fail, false, "the hour record has no Min, Max or Cou"),
        item("completeness", ItemVerdict::Warn, false, "2011 received 5, expected 10 (50%)"),
    };
    items[1].evidence.resize(1);
    items[1].evidence[0].note = "MN 0100 has 4 characters";
    // The same numbers as in the item's detail text: 5 of 10 is the ratio 0.5, or 50%.
    items[5].figures["2011"] = {{"received", 5}, {"expected", 10.0}, {"ratio", 0.5}};
    return items;
}

struct Fixture {
    Profile profile;
    ReportHeader header;
    Fixture() {
        profile.name = "test";
        // The header points at the profile in the same object, so a copied Fixture would still
        // refer to the profile of the first one.
        header.profile = &profile;
        header.profile_path = "p.json";
    }
};

TEST(AcceptanceReport, JunitCountsAreItsElements) {
    Fixture f;
    const std::vector<Item> items = mixed_run();
    const std::string x = vantrel::platform::acceptance::junit_xml(f.header, items);
    // Each count is compared with the elements really written, so the two cannot drift apart. A
    // missing attribute reads as "?" and never equals a number.
    EXPECT_EQ(attribute(x, "testsuite", "tests"), std::to_string(occurrences(x, "<testcase ")));
    EXPECT_EQ(attribute(x, "testsuite", "failures"), std::to_string(occurrences(x, "<failure ")));
    EXPECT_EQ(attribute(x, "testsuite", "skipped"), std::to_string(occurrences(x, "<skipped ")));
    // The required failed and not-run items fail; the advisory ones do not.
    EXPECT_EQ(occurrences(x, "<failure "), 2u) << x;
    // Three of the items are advisory, but only one may be written as skipped.
    EXPECT_EQ(occurrences(x, "<skipped "), 1u) << x;
    // The type tells a required item that was not run from one that ran and failed, although both
    // count as failures.
    EXPECT_NE(x.find("<failure message=\"required, not run: the station holds no hour record yet\" type=\"not run\""),
              std::string::npos)
        << x;
    // Advisory results do not fail the suite, but their text must still be readable in the XML.
    EXPECT_NE(x.find("advisory, failed: the hour record"), std::string::npos) << x;
    EXPECT_NE(x.find("warn: 2011 received"), std::string::npos) << x;
}

TEST(AcceptanceReport, SummaryNamesTheItemsThatDecided) {
    Fixture f;
    std::vector<Item> items = mixed_run();
    const auto json = vantrel::platform::acceptance::report_json(f.header, items);
    EXPECT_EQ(json["accepted"], false);
    // Arrays compare element by element, so this also fixes the order of the ids, which is that of
    // the items.
    EXPECT_EQ(json["decided_by"], nlohmann::ordered_json({"frame.mn", "history.hour"}));
    EXPECT_EQ(json["summary"]["failures"], 2);
    const std::string html = vantrel::platform::acceptance::report_html(f.header, items);
    const std::size_t decided = html.find("id=\"decided-by\"");
    ASSERT_NE(decided, std::string::npos);
    // Cut down to the one paragraph, because stats.hour does appear elsewhere in the page, in its
    // own details element.
    const std::string line = html.substr(decided, html.find("</p>", decided) - decided);
    EXPECT_NE(line.find("#frame.mn"), std::string::npos) << line;
    EXPECT_NE(line.find("#history.hour"), std::string::npos) << line;
    EXPECT_EQ(line.find("stats.hour"), std::string::npos) << "an advisory item does not decide: " << line;

    // With both deciding items passed, stats.hour still fails and completeness still warns, but
    // these are advisory, so the list is empty and the HTML leaves out the paragraph altogether.
    items[1].verdict = ItemVerdict::Pass;
    items[2].verdict = ItemVerdict::Pass;
    EXPECT_TRUE(vantrel::platform::acceptance::report_json(f.header, items)["decided_by"].empty());
    EXPECT_EQ(vantrel::platform::acceptance::report_html(f.header, items).find("decided-by"), std::string::npos);
}

TEST(AcceptanceReport, HtmlForPrint) {
    Fixture f;
    const std::vector<Item> items = mixed_run();
    // The Chinese texts are expected for "en" too: the page carries them whichever language is
    // set, and the setting shows in the html and body elements.
    for (const char* lang : {"en", "zh"}) {
        f.header.lang = lang;
        const std::string html = vantrel::platform::acceptance::report_html(f.header, items);
        EXPECT_NE(html.find("@page{size:A4"), std::string::npos) << lang;
        EXPECT_NE(html.find("<body class=\"" + std::string(lang) + "\">"), std::string::npos) << lang;
        EXPECT_NE(html.find("<html lang=\"" + std::string(lang) + "\">"), std::string::npos) << lang;
        // Failed and warned items are open with their detail and evidence; the others folded.
        const struct {
            const char* id;
            // Not running counts by level: history.hour is required and open, history.day is
            // advisory and folded. A failure opens even an advisory item, as stats.hour shows.
            bool open;
        } folds[] = {{"frame.qn", false},    {"frame.mn", true},   {"history.hour", true},
                     {"history.day", false}, {"stats.hour", true}, {"completeness", true}};
        for (const auto& c : folds) {
            const std::string d = details_of(html, c.id);
            // Without this check a missing element would pass as folded, since an empty text has
            // no "open" in it.
            ASSERT_FALSE(d.empty()) << c.id;
            EXPECT_EQ(d.find(std::string("id=\"") + c.id + "\" open>") != std::string::npos, c.open) << lang << c.id;
        }
        const std::string failed = details_of(html, "frame.mn");
        EXPECT_NE(failed.find("3 of 120 frames break the rule"), std::string::npos);
        // Chinese wording replaces the words between the numbers, and the numbers themselves stay
        // as they are.
        EXPECT_NE(failed.find("3 / 120 帧违反规则"), std::string::npos) << failed;
        EXPECT_NE(failed.find("MN 0100 有 4 个字符"), std::string::npos) << failed;
        // Figures are a table, not JSON.
        const std::string figures = details_of(html, "completeness");
        EXPECT_NE(figures.find("<table class=\"figures\">"), std::string::npos) << figures;
        EXPECT_NE(figures.find("<th><span lang=\"en\">received</span><span lang=\"zh\">收到</span></th>"),
                  std::string::npos)
            << figures;
        EXPECT_EQ(figures.find("{\""), std::string::npos) << figures;
        EXPECT_NE(html.find("验收不通过"), std::string::npos);
        EXPECT_NE(html.find("决定结论的项目"), std::string::npos);
    }
}

TEST(AcceptanceReport, DetailsInChinese) {
    // Numbers, CNs and QNs come through unchanged while the phrases and punctuation around them
    // are replaced. Text with no known phrase, and empty text, comes back as it went in.
    const struct {
        const char* en;
        const char* zh;
    } cases[] = {
        {"12 frames checked", "12 帧已检查"},
        {"the run did not reach the resend step", "运行未到达重发步骤"},
        {"1011: no 9012 with QN 20260101000000000;", "1011: 没有 9012，QN 20260101000000000；"},
        {"reconnected after 3.20 s and uploading", "重新连接用时 3.20 秒，并继续上传"},
        {"2011 received 5, expected 10 (50%)", "2011 收到 5，应收 10 (50%)"},
        {"3 times checked, 0 off", "3 次时间已检查，0 个偏差"},
        // Words are matched whole: "no " is not the start of "notes", " s" not of " set".
        {"notes set", "notes set"},
        {"w01018-Rtd=1.5", "w01018-Rtd=1.5"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(vantrel::platform::acceptance::text_zh(c.en), c.zh) << c.en;
    EXPECT_EQ(vantrel::platform::acceptance::verdict_zh("not run"), "未执行");
    // Rules are looked up by item id, not by their English text as the details are.
    EXPECT_FALSE(vantrel::platform::acceptance::rule_zh("history.hour").empty());
}

}  // namespace
