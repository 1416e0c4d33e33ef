#pragma once
// Maintenance, business years and the archive, as the main menu reaches them.

namespace vivuz {

// Index rebuild on request, after a yes/no question; true when the indexes were rebuilt.
bool REKONSTRUKCIJA();
// The maintenance window "Održavanje podataka".
void ODRZAVANJE();
// The archive-and-transfer window "Arhiva i prenos podataka".
void ARHIVIRANJE();
// Compresses the data folder with the separate compression program.
void ZIPOVANJE();
// Sets up where the user's data lie with the separate data-location program, then works in
// the folder it recorded.
void FILESERVER();
// Changes the business year through the year list; true when the chosen year's folder is now
// the data folder, recorded for the user.
bool PROMENI_GODINU();

}  // namespace vivuz
