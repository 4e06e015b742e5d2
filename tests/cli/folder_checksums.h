#pragma once

#include <map>
#include <string>

// Every entry of a folder, hidden ones too, with a checksum of the content
// of each regular file (the size and the modification time for the big
// sparse ones, which are not read): two calls give the same map only when
// no file was made, removed or changed in between.
std::map<std::string, std::string> Checksums(const std::string& folder);
