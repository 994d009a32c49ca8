// One self-contained page: the site's <script src="bbsad.js"> becomes the
// script itself, and before it a script that holds the advert's block (which
// the page checks and plays) and the WebAssembly, compressed; the runtime is
// given the WebAssembly inflated (Module.instantiateWasm), so nothing is fetched.
#include "app/web_page.h"

#include <algorithm>
#include <cctype>

namespace bbsad {

namespace {

constexpr std::string_view script_tag = "<script src=\"bbsad.js\"></script>";

// Inside a <script> element the HTML parser looks for "</script" and "<!--"
// whatever JavaScript means by them; in the script's strings, regular
// expressions and comments, "<\/script" and "<\!--" mean the same as the
// original and end nothing.
std::string inline_script(std::string_view script) {
    std::string out;
    out.reserve(script.size() + 64);
    const auto starts = [&](size_t at, std::string_view word) {
        if (script.size() - at < word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(script[at + i])) != word[i]) return false;
        }
        return true;
    };
    for (size_t at = 0; at < script.size(); ++at) {
        out += script[at];
        if (script[at] == '<' && (starts(at + 1, "/script") || starts(at + 1, "!--"))) {
            out += '\\';
        }
    }
    return out;
}

}  // namespace

std::string base64(std::span<const uint8_t> bytes) {
    constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const size_t left = std::min<size_t>(3, bytes.size() - at);
        uint32_t group = uint32_t(bytes[at]) << 16;
        if (left > 1) group |= uint32_t(bytes[at + 1]) << 8;
        if (left > 2) group |= bytes[at + 2];
        out += digits[(group >> 18) & 63];
        out += digits[(group >> 12) & 63];
        out += left > 1 ? digits[(group >> 6) & 63] : '=';
        out += left > 2 ? digits[group & 63] : '=';
    }
    return out;
}

Result<std::string> single_file_page(const WebPageParts& parts, std::span<const uint8_t> block) {
    const size_t at = parts.html.find(script_tag);
    if (at == std::string_view::npos || parts.html.find(script_tag, at + 1) != std::string::npos) {
        return Error{"the built web page does not load bbsad.js once, as a single file needs"};
    }
    const auto* wasm = reinterpret_cast<const uint8_t*>(parts.wasm_gzip.data());
    std::string page;
    page.reserve(parts.html.size() + parts.script.size() + parts.wasm_gzip.size() * 4 / 3 + 40'000);
    page.append(parts.html.substr(0, at));
    page += "<script>\n// The page's advert's block, and its WebAssembly compressed, in base64.\n";
    page += "var bbsadSingleFile = {\n  block: '";
    page += base64(block);
    page += "',\n  wasm: '";
    page += base64({wasm, parts.wasm_gzip.size()});
    page += "'};\n";
    page += R"(var Module = {instantiateWasm: function (imports, receive) {
  var fault = function (error) {
    var box = document.getElementById('fault');
    box.textContent = 'This browser cannot start the show: ' + error;
    box.hidden = false;
  };
  try {
    var bytes = Uint8Array.from(atob(bbsadSingleFile.wasm), function (c) { return c.charCodeAt(0); });
    var inflated = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    new Response(inflated).arrayBuffer()
      .then(function (wasm) { return WebAssembly.instantiate(wasm, imports); })
      .then(function (result) { receive(result.instance); }, fault);
  } catch (error) {
    fault(error);
  }
  return {};
}};
</script>
<script>
)";
    page += inline_script(parts.script);
    page += "\n</script>";
    page.append(parts.html.substr(at + script_tag.size()));
    return page;
}

}  // namespace bbsad
