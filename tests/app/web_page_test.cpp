// The web page as one file, put together from the web build's parts: a block
// and the WebAssembly in base64, the script inlined so that no text of it
// ends the element.
#include "app/web_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bbsad {
namespace {

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(WebPage, Base64IsRfc4648s) {
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"},
                                                           {"\xff\xfe", "//4="}};
    for (const auto& [plain, coded] : vectors) EXPECT_EQ(base64(bytes_of(plain)), coded) << plain;
}

TEST(WebPage, TheScriptIsInlinedAndNothingInItEndsTheElement) {
    const std::string html =
        "<html><body><p>x</p>\n<script src=\"bbsad.js\"></script>\n</body></html>";
    const std::string script = "var a = '</script>'; var b = '</SCRIPT '; var c = '<!-- x';";
    const WebPageParts parts{html, script, "wasm"};
    const uint8_t block[] = {1, 2, 3};
    const Result<std::string> page = single_file_page(parts, block);
    ASSERT_TRUE(page) << page.error().message;
    EXPECT_EQ(page->find("src=\"bbsad.js\""), std::string::npos);
    EXPECT_NE(page->find("var a = '<\\/script>'; var b = '<\\/SCRIPT '; var c = '<\\!-- x';"),
              std::string::npos)
        << *page;
    EXPECT_NE(page->find("block: '" + base64(block) + "'"), std::string::npos);
    EXPECT_NE(page->find("wasm: '" + base64(bytes_of("wasm")) + "'"), std::string::npos);
    // What stood around the script tag stands as it did.
    EXPECT_EQ(page->rfind("<html><body><p>x</p>\n<script>", 0), 0u);
    EXPECT_EQ(page->substr(page->size() - 15), "\n</body></html>") << *page;
    // Every <script> the page opens, it closes: none is ended early or left open.
    size_t opened = 0, closed = 0;
    for (size_t at = 0; (at = page->find("<script", at)) != std::string::npos; ++at) ++opened;
    for (size_t at = 0; (at = page->find("</script", at)) != std::string::npos; ++at) ++closed;
    EXPECT_EQ(opened, 2u);
    EXPECT_EQ(closed, 2u);
}

TEST(WebPage, APageThatDoesNotLoadItsScriptOnceIsRefused) {
    const uint8_t block[] = {0};
    for (const std::string html :
         {"<html></html>",
          "<script src=\"bbsad.js\"></script><script src=\"bbsad.js\"></script>"}) {
        const Result<std::string> page = single_file_page({html, "s", "w"}, block);
        EXPECT_FALSE(page) << html;
    }
}

}  // namespace
}  // namespace bbsad
