// The roles of least privilege on a PostgreSQL data source.
//
// - zandrik_host: what a host needs and nothing more. It reads every table that the checks
//   read and writes only what registration writes (INSERT and UPDATE on FUN_PERMISSIONS,
//   wk_groups and wk_code_sequences, the directory's group stamp, the change signal's
//   counter); it may not change memberships (wk_memberships), touch the record of changes
//   (wk_change_log, when the data source has one), delete anything or change the schema.
// - zandrik_admin: everything on those tables: memberships, the record of changes, deletes.
//   The schema's owner (the login that setup and init-db run as) may do all of it anyway;
//   the role is for other administrators' logins.
//
// Both are roles without a login; a host's login is made a member of zandrik_host. The SQL is
// run by a login that owns the tables and may create roles (CREATEROLE), connected as the hosts
// connect (the same database and search_path); it may run again at any time, and concurrently.
#pragma once

#include <string>

namespace zandrik::cli {

inline constexpr char kHostRole[] = "zandrik_host";
inline constexpr char kAdminRole[] = "zandrik_admin";

// Makes the two roles where missing and gives them their privileges on the tables of the
// current schema that exist (so that it covers tables added since, when run again).
std::string RolesSql();

// Makes the login `login` a member of zandrik_host, first making it as a login role when it
// does not exist, with the password whose verifier is `verifier` (none when empty: psql's
// \password sets one then). The login is quoted as an identifier.
std::string HostLoginSql(const std::string& login, const std::string& verifier);

// Runs both on data source `adminDsn` (the schema owner's), the login's password read from
// `hostPasswordFile`; a setup error (exit 3) when the server refuses, naming the fix.
void SetUpHostRoles(const std::string& adminDsn, const std::string& hostLogin,
                    const std::string& hostPasswordFile);

// init-db on a PostgreSQL data source `dsn` whose roles exist: gives them their privileges on
// the tables made since (the change signal's counter, the record of changes). Nothing when
// zandrik_host does not exist; a setup error when the server refuses.
void RefreshHostRoles(const std::string& dsn);

}  // namespace zandrik::cli
