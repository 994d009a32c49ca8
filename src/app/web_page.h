// The web page as one self-contained file (--export-page): the web build's
// page, its script and its WebAssembly, embedded in bbsad when this bbsad was
// built after the web build (./web), with an advert's block put inside, so
// the file plays from disk, as a mail's attachment or from any static host
// with nothing else to fetch.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result/result.h"

namespace bbsad {

// What the web build makes: index.html, which loads bbsad.js, which loads
// bbsad.wasm (here compressed with gzip).
struct WebPageParts {
    std::string_view html;
    std::string_view script;
    std::string_view wasm_gzip;
};

// The web build's page as this bbsad was built with it; nullptr when the web
// build was not there (bbsad then has no page to export).
const WebPageParts* built_web_page();

// The page with its script, the compressed WebAssembly (base64) and `block`
// (base64) inside it. The same parts and block give the same bytes. An Error when the page
// does not load its script where the single file puts it.
Result<std::string> single_file_page(const WebPageParts& parts, std::span<const uint8_t> block);

// Base64 (RFC 4648, with padding).
std::string base64(std::span<const uint8_t> bytes);

}  // namespace bbsad
