#pragma once
// A PostgreSQL connection string (postgresql://user:password@host:port/db?options, or libpq's
// key=value form) as it may be shown to a person: its password replaced by "***".

#include <string>

namespace fleetdb {

std::string DisplayUrl(const std::string& url);

// A message about the URL (libpq's may quote a piece of it) with its password replaced by "***".
std::string WithoutPassword(const std::string& url, std::string message);

// Whether libpq can read the string; false with its why in error.
bool ValidUrl(const std::string& url, std::string& error);

}  // namespace fleetdb
