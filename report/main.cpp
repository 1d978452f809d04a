// rumbelo: prints the records of one table of the transaction database
// between two dates.
//   rumbelo F=<TRANS|IFGS|FACK|TACK> O=<file or nothing> FD=<date|ALL|nothing> TD=<date|nothing>
#include "report/rumbelo.h"

int main(int argc, char** argv) { return rumbelo_main(argc, argv); }
