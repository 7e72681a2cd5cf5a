// Finding a file whatever the case of its name: files copied from systems whose file names
// ignore case keep any mixture of upper and lower case ("CALLS.dbf" beside "calls.FPT").
#pragma once

#include <string>

namespace platform {

// The existing regular file that `path` names without regard to the ASCII case of its last
// component: `path` itself when it exists, otherwise the first entry of its directory, in
// byte order of the names, whose name equals that component ignoring case. Empty when there
// is none. The directory part is taken as given.
std::string FindFileIgnoringCase(const std::string& path);

}  // namespace platform
