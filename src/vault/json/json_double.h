// The one text form of a double, shared by the value writer and the readers' messages.
#pragma once

#include <string>

namespace pavix::json {

// The shortest digits that read back as the same double. Magnitudes from 1e-5 up to
// (not including) 1e16 are plain, with ".0" on whole numbers ("100.0", "-0.0"); others
// take an exponent with its sign ("1e+16", "1.5e-7"). Non-finite values, which no
// reader produces, are written "inf", "-inf" and "NaN".
void append_double(std::string& out, double value);

}  // namespace pavix::json
