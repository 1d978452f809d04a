// Names of the transaction database's files, by table index
// (0 TRANS, 1 IFGS, 2 FACK, 3 TACK): each table is <name>.dat and <name>.idx
// in the transout directory.
#pragma once

inline constexpr const char* kTransactionFileNames[4] = {"k_qztran", "k_qzifgs", "k_qzfack", "k_qztack"};
