// The benchmark groups, registered by main() once the sizes of the run are known.
#pragma once

namespace zandrik::bench {

void RegisterCheckBenchmarks();
// In a build with the PostgreSQL backend; runs only when the environment names a server
// (libpq_floor.h).
void RegisterPostgresBenchmarks();
void RegisterRegistrationBenchmarks();
void RegisterScaleBenchmarks();
// Where the tool is built (not on Windows).
void RegisterStdinBenchmarks();
// export, import and the record of changes; where the tool is built (not on Windows).
void RegisterAdministrationBenchmarks();
// The tool's bulk grant from a file, members and users; where the tool is built.
void RegisterMembershipAdminBenchmarks();
// The limit of a cached check alone: its one system call, the commit mark and two probes
// (Linux).
void RegisterSystemCallLimit();

}  // namespace zandrik::bench
