#include "app/model/do/repos.h"

namespace model {

const FieldTable<Repos>& Repos::Fields() {
  // The pages read the deletion flag under "is_deleet"; the key is part of their interface.
  static const FieldTable<Repos> table = TableFields<Repos>({
      {"repo_name", "repo_name", &Repos::RepoName, "text"},
      {"repo_svn_addr", "repo_svn_addr", &Repos::RepoSVNAddr, "text"},
      {"repo_linux_dir", "repo_linux_dir", &Repos::RepoLinuxDir, "text"},
      {"repo_conf_dir", "repo_conf_dir", &Repos::RepoConfDir, "text"},
      {"is_delete", "is_deleet", &Repos::IsDelete, "numeric"},
  });
  return table;
}

}  // namespace model
