// Program load: the writable data of the system gets its initial values,
// as when DOS loads the program. Run once before each show.
#pragma once

namespace bbsad {

void load_program_image();

}  // namespace bbsad
