#pragma once
#include <cstdint>
#include <string>

namespace volmira {

// The one display form of a byte count: decimal units in the file style
// ("Zero KB", "1 byte", "999 bytes", "2 KB", "1.5 MB", "1.23 GB"), with the
// decimal separator of the global C++ locale.
std::string sizeText(int64_t bytes);

}  // namespace volmira
