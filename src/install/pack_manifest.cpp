/*
 * Maps the manifest's JSON keys to the members of PackManifest in one table for the record code.
 * Keys and members share their names, and a new member needs a row here as well. The table is a
 * local static, so it is built once, on the first call, and callers share it by reference.
 */
#include "install/pack_manifest.h"

namespace zl {

const RecordDef<PackManifest>& pack_manifest_def() {
  static const RecordDef<PackManifest> def{"PackManifest",
                                           {{"version", nullptr, &PackManifest::version},
                                            {"zipUrl", nullptr, &PackManifest::zipUrl},
                                            {"jarUrl", nullptr, &PackManifest::jarUrl},
                                            {"sha256", nullptr, &PackManifest::sha256},
                                            {"authJarUrl", nullptr, &PackManifest::authJarUrl},
                                            {"authSha256", nullptr, &PackManifest::authSha256},
                                            {"authVersion", nullptr, &PackManifest::authVersion},
                                            {"fabricJarUrl", nullptr, &PackManifest::fabricJarUrl},
                                            {"fabricSha256", nullptr, &PackManifest::fabricSha256},
                                            {"fabricVersion", nullptr, &PackManifest::fabricVersion}}};
  return def;
}

}  // namespace zl
