// Speed-camera type names are built into the program, not taken from the
// string archive, so that warnings speak the UI language even with an
// archive that predates a camera type.
#include "nav/text/text_table.h"

namespace nav {

namespace {

// The length of each row and the bound of the type check in CameraTypeName. Raising it compiles
// even when a row is not extended: the slots without a text become null pointers. A row with more
// texts than this does not compile.
constexpr int kTypes = 23;
// Eleven rows fill these thirteen slots, because two languages share the row of another. Raising
// it without a new entry in kRows leaves a null row that CameraTypeName would then index.
constexpr int kLanguages = 13;

using Row = const char* const[kTypes];

// UI language order of the archive: English, French, German, Dutch,
// Swedish, Finnish, Danish, Spanish, Italian, Norwegian, Portuguese,
// Polish, Flemish. Danish shows the English names, Flemish the Dutch ones.
constexpr Row kEnglish = {
    "UNKNOWN", "GATSO", "TRUVELO", "SPECS", "RISK ZONE", "SCHOOL", "HOSPITAL", "FIRE STATION",
    "AMBULANCE", "SERVICE STATION", "WARNING", "WATCHMAN", "SPEEDCURB", "DS 2", "PEEK", "CC",
    "Red Light", "WARNING", "Red Light", "SPEEDCAM", "SPECS START", "SPECS END", "LOW BRIDGE"};
// The position in a row is the camera type, so repeated texts keep slots of their own: 10 and 17
// are both ATTENTION, 16 and 18 both Feu rouge. Dropping a repeat would move the names after it to
// the wrong types.
constexpr Row kFrench = {
    "INCONNU", "RADAR", "RADAR TRUVELO", "RADAR TRONÇON", "ZONE A RISQUE", "ECOLE", "HOPITAL",
    "POMPIERS", "AMBULANCE", "STATION SERVICE", "ATTENTION", "RADAR WATCHMAN", "RADAR SPEEDCURB",
    "RADAR DS 2", "RADAR PEEK", "PEAGE URBAIN", "Feu rouge", "ATTENTION", "Feu rouge",
    "RADAR FIXE", "DEBUT TRONÇON", "FIN TRONÇON", "PONT BAS"};
constexpr Row kGerman = {
    "UNBEKANNT", "Blitzer", "TRUVELO", "ABSCHNITTSKONTROLLE", "GEFAHRENZONE", "SCHULE",
    "KRANKENHAUS", "FEUERWEHR", "RETTUNGSWACHE", "TANKSTELLE", "WARNUNG", "WATCHMAN",
    "SPEEDCURB", "DS 2", "PEEK", "STAUGEBÜHR", "Rotlicht", "WARNUNG", "Rotlicht",
    "RADARFALLE", "ABSCHNITT START", "ABSCHNITT ENDE", "NIEDRIGE BRÜCKE"};
// Reached through index 3 and index 12 of kRows, so a change to a text here shows in both
// languages.
constexpr Row kDutch = {
    "ONBEKEND", "Flitspaal", "TRUVELO", "TRAJECTCONTROLE", "RISICOZONE", "SCHOOL", "ZIEKENHUIS",
    "BRANDWEER", "AMBULANCE", "TANKSTATION", "WAARSCHUWING", "WATCHMAN", "SPEEDCURB", "DS 2",
    "PEEK", "CONGESTIEHEFFING", "Roodlicht", "WAARSCHUWING", "Roodlicht", "SNELHEIDSCAMERA",
    "TRAJECT BEGIN", "TRAJECT EINDE", "LAGE BRUG"};
constexpr Row kSwedish = {
    "OKÄND", "Hast Kam", "TRUVELO", "STRÄCKMÄTNING", "RISKZON", "SKOLA", "SJUKHUS",
    "BRANDSTATION", "AMBULANS", "BENSINSTATION", "VARNING", "WATCHMAN", "SPEEDCURB", "DS 2",
    "PEEK", "TRÄNGSELSKATT", "Rödljus", "VARNING", "Rödljus", "FARTKAMERA", "STRÄCKA START",
    "STRÄCKA SLUT", "LÅG BRO"};
constexpr Row kFinnish = {
    "TUNTEMATON", "Nop.kam", "TRUVELO", "KESKINOP.VALVONTA", "RISKIALUE", "KOULU", "SAIRAALA",
    "PALOASEMA", "AMBULANSSI", "HUOLTOASEMA", "VAROITUS", "WATCHMAN", "SPEEDCURB", "DS 2",
    "PEEK", "RUUHKAMAKSU", "Punainen valo", "VAROITUS", "Punainen valo", "NOPEUSKAMERA",
    "VALVONTA ALKAA", "VALVONTA PÄÄTTYY", "MATALA SILTA"};
constexpr Row kSpanish = {
    "DESCONOCIDO", "RADAR", "TRUVELO", "TRAMO", "ZONA DE RIESGO", "COLEGIO", "HOSPITAL",
    "BOMBEROS", "AMBULANCIA", "GASOLINERA", "AVISO", "WATCHMAN", "SPEEDCURB", "DS 2", "PEEK",
    "PEAJE URBANO", "Semáforo", "AVISO", "Semáforo", "RADAR FIJO", "INICIO TRAMO", "FIN TRAMO",
    "PUENTE BAJO"};
constexpr Row kItalian = {
    "SCONOSCIUTO", "AUTOVELOX", "TRUVELO", "TUTOR", "ZONA A RISCHIO", "SCUOLA", "OSPEDALE",
    "VIGILI DEL FUOCO", "AMBULANZA", "DISTRIBUTORE", "ATTENZIONE", "WATCHMAN", "SPEEDCURB",
    "DS 2", "PEEK", "AREA C", "Semaforo", "ATTENZIONE", "Semaforo", "AUTOVELOX FISSO",
    "INIZIO TUTOR", "FINE TUTOR", "PONTE BASSO"};
constexpr Row kNorwegian = {
    "UKJENT", "FOTOBOKS", "TRUVELO", "STREKNINGSMÅLING", "RISIKOSONE", "SKOLE", "SYKEHUS",
    "BRANNSTASJON", "AMBULANSE", "BENSINSTASJON", "ADVARSEL", "WATCHMAN", "SPEEDCURB", "DS 2",
    "PEEK", "BOMRING", "Rødt lys", "ADVARSEL", "Rødt lys", "FARTSKAMERA", "STREKNING START",
    "STREKNING SLUTT", "LAV BRU"};
constexpr Row kPortuguese = {
    "DESCONHECIDO", "RADAR", "TRUVELO", "CONTROLO DE TROÇO", "ZONA DE RISCO", "ESCOLA",
    "HOSPITAL", "BOMBEIROS", "AMBULÂNCIA", "POSTO DE ABASTECIMENTO", "AVISO", "WATCHMAN",
    "SPEEDCURB", "DS 2", "PEEK", "PORTAGEM URBANA", "Semáforo", "AVISO", "Semáforo",
    "RADAR FIXO", "INÍCIO TROÇO", "FIM TROÇO", "PONTE BAIXA"};
// Letters beyond ASCII take more than one byte in UTF-8: SZKOŁA has six letters but seven bytes.
// Space for a name has to be counted in bytes.
constexpr Row kPolish = {
    "NIEZNANY", "FOTORADAR", "TRUVELO", "POMIAR ODCINKOWY", "STREFA RYZYKA", "SZKOŁA",
    "SZPITAL", "STRAŻ POŻARNA", "KARETKA", "STACJA PALIW", "OSTRZEŻENIE", "WATCHMAN",
    "SPEEDCURB", "DS 2", "PEEK", "OPŁATA", "Czerwone światło", "OSTRZEŻENIE",
    "Czerwone światło", "KAMERA", "POCZĄTEK ODCINKA", "KONIEC ODCINKA", "NISKI MOST"};

// Indexed by language number, so the order of the entries matters. It holds pointers to the rows,
// which lets one row serve two languages: index 6 leads to the same texts as index 0.
constexpr const char* const* kRows[kLanguages] = {
    kEnglish, kFrench,  kGerman,    kDutch,  kSwedish, kFinnish, kEnglish,
    kSpanish, kItalian, kNorwegian, kPortuguese, kPolish, kDutch,
};

}  // namespace

// Answers a string literal, valid for the whole run and not to be freed.
const char* CameraTypeName(int language, int type) {
    // Language and type are checked apart, so a bad type still answers in the chosen language:
    // language 2 with type 99 gives UNBEKANNT, while language 40 with type 1 gives GATSO.
    const char* const* row = (language >= 0 && language < kLanguages) ? kRows[language] : kEnglish;
    if (type < 0 || type >= kTypes) type = 0;
    return row[type];
}

}  // namespace nav
