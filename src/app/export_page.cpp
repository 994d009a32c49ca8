// --export-page FILE.html: the web page as one file, with the selected advert
// (--advert, or the built-in one) inside.
#include <cstdio>

#include "app/exit_codes.h"
#include "app/modes.h"
#include "app/web_page.h"
#include "assets/asset_block.h"
#include "files/output_file.h"

namespace bbsad {

int run_export_page(const Options& options) {
    const WebPageParts* parts = built_web_page();
    if (parts == nullptr) {
        std::fprintf(stderr,
                     "bbsad: this bbsad was built without the web page, so it has none to "
                     "export: build the page with ./web --build-only, then build bbsad again "
                     "(./run does)\n");
        return exit_failure;
    }
    const Result<std::string> page =
        single_file_page(*parts, {selected_asset_block(), asset_block_size});
    if (!page) return report(page.error());
    if (const Status written = write_whole_file(*options.export_page, *page); !written) {
        return report(written.error());
    }
    return exit_success;
}

}  // namespace bbsad
