/*
 * Supplies the words, units and base prices from which the site model makes its names and amounts.
 * The simple lists are built on first use and then shared, while the works catalog and the
 * products are assembled anew on each call from families of names and variants, up to a requested
 * count. Positions matter as much as contents: the model picks entries by random index, derives
 * wages from the place of a trade, and gets only the front of the two assembled lists when the
 * count is small. Reordering or resizing a list therefore changes the site made from a given seed.
 */
#include "seed/Vocabulary.h"

#include <QSet>

namespace dalu::seed::vocab {

namespace {
// Decodes each literal as UTF-8, so the accented text comes out right only if the compiler stores
// narrow literals in that encoding. The strings are copied, so nothing refers to the temporary
// initializer list afterwards.
QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items)
        out << QString::fromUtf8(s);
    return out;
}
} // namespace

// With 40 entries and the six owner kinds of buildClients, 240 clients can be named before a city
// needs a number. The same list feeds project places and the addresses of workers and suppliers.
const QStringList& cities() {
    // A function-local static is initialised once, on the first call, even when several threads
    // arrive together. The reference returned stays valid until the program ends, so callers need
    // no copy. The other simple lists work the same way.
    static const QStringList v = list({"Sétif",          "El Eulma",       "Bordj Bou Arréridj",
                                       "Béjaïa",         "Constantine",    "Batna",
                                       "Mila",           "Jijel",          "Alger",
                                       "Oran",           "Blida",          "Tizi Ouzou",
                                       "Bouira",         "M'Sila",         "Biskra",
                                       "Annaba",         "Skikda",         "Guelma",
                                       "Souk Ahras",     "Tébessa",        "Khenchela",
                                       "Oum El Bouaghi", "Médéa",          "Djelfa",
                                       "Laghouat",       "Ghardaïa",       "Ouargla",
                                       "Tlemcen",        "Mostaganem",     "Chlef",
                                       "Tiaret",         "Relizane",       "Boumerdès",
                                       "Tipaza",         "Aïn Defla",      "Saïda",
                                       "Mascara",        "Sidi Bel Abbès", "Béchar",
                                       "El Oued"});
    return v;
}

// Combined with the 60 surnames this gives 3600 distinct workers. A duplicate entry here would
// bring identical full names, since buildWorkers keeps pairs of positions apart, not pairs of
// texts.
const QStringList& firstNames() {
    static const QStringList v = list(
        {"Mohamed",   "Ahmed",   "Ali",      "Omar",    "Karim",        "Sofiane", "Yacine",
         "Nabil",     "Rachid",  "Mourad",   "Hocine",  "Farid",        "Samir",   "Djamel",
         "Kamel",     "Salim",   "Bilal",    "Walid",   "Amine",        "Hamza",   "Abdelkader",
         "Abdelaziz", "Lakhdar", "Messaoud", "Toufik",  "Mustapha",     "Said",    "Nadir",
         "Riad",      "Zoheir",  "Fouad",    "Hichem",  "Tarek",        "Islam",   "Adel",
         "Aissa",     "Brahim",  "Chérif",   "Idir",    "Larbi",        "Mehdi",   "Nourredine",
         "Redouane",  "Slimane", "Yazid",    "Zakaria", "Abderrahmane", "Boualem", "Halim",
         "Lotfi",     "Malik",   "Nassim",   "Oussama", "Rabah",        "Saad",    "Youcef",
         "Khaled",    "Hakim",   "Azzedine", "Faouzi"});
    return v;
}

// Serves both workers and suppliers: buildSuppliersAndAccounts joins these surnames with the ten
// supplier trades, which gives 600 distinct names before a number is added.
const QStringList& lastNames() {
    static const QStringList v =
        list({"Benali",    "Boudiaf",  "Haddad",    "Mansouri",  "Khelifi",   "Bouzid",  "Saidi",
              "Belkacem",  "Zerrouki", "Meziane",   "Cherif",    "Hamidi",    "Brahimi", "Rahmani",
              "Bensaid",   "Djebbar",  "Ferhat",    "Ghezali",   "Hadjadj",   "Kaci",    "Laib",
              "Mebarki",   "Nouri",    "Ouali",     "Rezig",     "Slimani",   "Taleb",   "Yahiaoui",
              "Zitouni",   "Abdelli",  "Bouchama",  "Chaouch",   "Derradji",  "Ferrah",  "Guerfi",
              "Hamdi",     "Ikhlef",   "Kebir",     "Lounis",    "Mokrani",   "Nait",    "Remili",
              "Sahraoui",  "Touati",   "Zeghdoud",  "Amrani",    "Bekkouche", "Dahmani", "Gacem",
              "Harrat",    "Khodja",   "Lamri",     "Messaoudi", "Rouabah",   "Selmi",   "Tebbal",
              "Boukhalfa", "Chibane",  "Djaballah", "Fellah"});
    return v;
}

// The order carries meaning: buildWorkers adds 120 to the base day wage for each position, so the
// last of the 12 trades starts 1320 above the first. Moving an entry changes its pay, and a new
// one at the end becomes the best paid.
const QStringList& workerTrades() {
    static const QStringList v =
        list({"Maçon", "Coffreur", "Ferrailleur", "Manœuvre", "Carreleur", "Peintre", "Plombier",
              "Électricien", "Étancheur", "Menuisier", "Chef d'équipe", "Conducteur d'engin"});
    return v;
}

// Each entry needs its %1, which buildProjects replaces with a multiple of ten from 20 to 600.
// Without the marker, QString::arg would print a warning and leave the number out.
const QStringList& projectKinds() {
    static const QStringList v = list(
        {"Réalisation de %1 logements LPL", "Réalisation de %1 logements LPA",
         "Construction d'un CEM %1/200", "Construction d'une école primaire de %1 classes",
         "Aménagement urbain de la cité %1 logements", "Réhabilitation de %1 logements",
         "Réalisation d'un lycée %1/300", "Construction d'une polyclinique de %1 lits",
         "Réalisation des VRD de %1 lots", "Construction d'un siège de daïra (%1 bureaux)",
         "Réalisation d'une salle omnisports de %1 places", "Réalisation de %1 logements AADL"});
    return v;
}

// Drawn separately for each contract, so two contracts of one project can carry the same lot; the
// contract number tells them apart.
const QStringList& lots() {
    static const QStringList v =
        list({"Lot 01 : Gros œuvre", "Lot 02 : Corps d'état secondaires", "Lot 03 : VRD",
              "Lot 04 : Étanchéité", "Lot 05 : Plomberie sanitaire", "Lot 06 : Électricité",
              "Lot 07 : Menuiserie", "Lot 08 : Peinture vitrerie", "Lot unique : Tous corps d'état",
              "Avenant n° 1", "Travaux complémentaires"});
    return v;
}

// Drawn for each block on its own, without regard to the lot of the contract, so one contract can
// mix several types.
const QStringList& blockTypes() {
    static const QStringList v =
        list({"Logements F3", "Logements F4", "Logements F5", "Bloc administratif",
              "Bloc pédagogique", "Équipement", "Locaux commerciaux", "VRD", "Sous-sol"});
    return v;
}

// buildSuppliersAndAccounts splits a shuffled number by the size of this list: the remainder is
// the trade and the quotient the surname. With ten trades, 37 means surname 3 and trade 7, both
// counted from 0.
const QStringList& supplierTrades() {
    static const QStringList v =
        list({"Matériaux de construction", "Quincaillerie générale", "Bois et dérivés",
              "Fournitures électriques", "Sanitaire et plomberie", "Agrégats et sable",
              "Location d'engins", "Carburants et lubrifiants", "Aluminium et verre",
              "Peintures et revêtements"});
    return v;
}

// The entries carry no sign or direction, although some read as money coming in and others as
// money going out. Code that uses them has to settle the direction itself.
const QStringList& cashReasons() {
    static const QStringList v =
        list({"Avance sur marché", "Frais de mission", "Frais bancaires", "Location d'engin",
              "Achat carburant", "Réparation véhicule", "Frais de transport",
              "Honoraires bureau d'études", "Assurance chantier", "Cotisations CNAS",
              "Frais de timbre", "Loyer dépôt", "Remboursement caution", "Apport associé",
              "Restauration ouvriers", "Électricité chantier"});
    return v;
}

const QStringList& remarks() {
    static const QStringList v = list({"", "", "", "", "RAS", "Voir bon joint", "Urgent",
                                       "A régulariser", "Conforme", "Selon attachement"});
    return v;
}

// Adds the structural works first, then the families in table order, until count is reached or the
// table ends, and finally gives each item its details. The result can be shorter than count, and a
// count of zero or less gives an empty list. The order is fixed, so a smaller count returns the
// front part of a larger one, details included.
std::vector<WorksItem> worksCatalog(int count) {
    // One unit and one base price hold for all names of a family and all their variants. The
    // arrays behind the initializer lists live as long as the local table, so a Family must not be
    // kept beyond this function.
    struct Family {
        const char* unit;
        double price;
        std::initializer_list<const char*> names;
        std::initializer_list<const char*> variants; // appended to each name when present
    };
    const char* elements[] = {"semelles", "longrines",    "poteaux",    "poutres",
                              "voiles",   "dalle pleine", "escaliers",  "acrotères",
                              "linteaux", "chaînages",    "poutrelles", "rampes"};
    std::vector<WorksItem> out;
    // Names already in the catalog. Blocks choose distinct works by index, so a name entered twice
    // could otherwise appear twice in the same block.
    QSet<QString> seen;
    // Does nothing once the catalog is full or the name is known. The loops below rely on this:
    // they run on to their end without a size check of their own. The details stay empty here and
    // are filled in at the end.
    auto add = [&](const QString& name, const char* unit, double price) {
        if (int(out.size()) >= count || seen.contains(name)) return;
        seen.insert(name);
        // The price is the base from which the model varies labour and client prices. For 450 the
        // labour price lies between 382.50 and 540, and the client price between about 688 and
        // 1728.
        out.push_back({name, QString::fromUtf8(unit), price, {}});
    };
    // Concrete, formwork and steel are added together for each element, so a short catalog still
    // holds complete sets: the first six items cover the first two elements. The twelve elements
    // give 36 items in all.
    for (const char* e : elements) {
        add(QStringLiteral("Béton armé dosé à 350 kg/m³ pour %1").arg(QString::fromUtf8(e)), "m³",
            3500);
        add(QStringLiteral("Coffrage en bois pour %1").arg(QString::fromUtf8(e)), "m²", 450);
        // The unit text is also a key: buildContractsAndBlocks compares it with "kg" to draw
        // quantities from 1000 to 80000, which suits this low price per unit. Another spelling
        // would fall into its general range of 50 to 5000.
        add(QStringLiteral("Ferraillage en acier HA pour %1").arg(QString::fromUtf8(e)), "kg", 35);
    }
    // The order decides what a limited count keeps. The 36 structural items and the families
    // before the paints make 198, so the 200 asked for by the model end with the second variant of
    // the first paint.
    const Family families[] = {
        {"m³",
         600,
         {"Terrassement en grande masse", "Fouilles en rigole", "Fouilles en puits",
          "Remblai compacté", "Évacuation des terres excédentaires",
          "Décapage de la terre végétale", "Hérisson en pierres sèches", "Tout-venant compacté",
          "Béton de propreté dosé à 150 kg/m³", "Gros béton dosé à 250 kg/m³"},
         {}},
        {"m²",
         900,
         {"Plancher en corps creux 16+4", "Plancher en corps creux 20+5",
          "Plancher en corps creux 25+5", "Dalle de compression", "Chape de ravoirage",
          "Forme de pente en béton léger"},
         {}},
        {"m²",
         550,
         {"Maçonnerie en briques creuses de 10", "Maçonnerie en briques creuses de 15",
          "Double cloison 15+10 avec lame d'air", "Maçonnerie en parpaings de 20",
          "Maçonnerie en parpaings de 15", "Maçonnerie en pierres", "Cloison en plaques de plâtre",
          "Claustra en béton"},
         {}},
        {"m²",
         380,
         {"Enduit au mortier de ciment", "Enduit au plâtre", "Enduit monocouche", "Enduit tyrolien",
          "Crépissage"},
         {"intérieur", "extérieur"}},
        {"m²",
         700,
         {"Carrelage granito", "Carrelage grès cérame", "Faïence murale", "Dallage en marbre",
          "Revêtement en terrazzo"},
         {"20x20", "30x30", "40x40", "60x60"}},
        {"ml",
         250,
         {"Plinthes en granito", "Plinthes en grès", "Seuil en marbre",
          "Appui de fenêtre en marbre", "Nez de marche", "Joint de dilatation"},
         {}},
        {"m²",
         800,
         {"Étanchéité multicouche", "Étanchéité bicouche", "Isolation thermique en liège",
          "Relevés d'étanchéité", "Protection en gravillon roulé", "Étanchéité des salles d'eau",
          "Isolation en polystyrène"},
         {}},
        {"U",
         9000,
         {"Porte intérieure isoplane", "Porte intérieure pleine", "Porte palière blindée",
          "Fenêtre en aluminium", "Porte-fenêtre en aluminium", "Fenêtre en bois rouge",
          "Porte métallique", "Volet roulant PVC"},
         {"70x210", "80x210", "90x210", "120x120"}},
        {"ml",
         2500,
         {"Garde-corps métallique", "Main courante", "Grille de protection", "Rampe d'escalier",
          "Clôture grillagée", "Mur de clôture"},
         {}},
        {"ml",
         300,
         {"Canalisation PEHD", "Évacuation en PVC", "Canalisation en cuivre",
          "Canalisation en acier galvanisé"},
         {"Ø20", "Ø25", "Ø32", "Ø40", "Ø50", "Ø63", "Ø110"}},
        {"U",
         3500,
         {"Lavabo en porcelaine", "WC à l'anglaise", "WC à la turque", "Évier inox double bac",
          "Chauffe-eau à gaz 10 l", "Receveur de douche", "Baignoire en acier émaillé",
          "Robinet d'arrêt", "Compteur d'eau", "Siphon de sol", "Regard de façade"},
         {}},
        {"ml",
         120,
         {"Câble U1000 R2V"},
         {"1,5 mm²", "2,5 mm²", "4 mm²", "6 mm²", "10 mm²", "16 mm²"}},
        {"U",
         1800,
         {"Point lumineux simple allumage", "Point lumineux double allumage",
          "Point lumineux va-et-vient", "Prise de courant 2P+T", "Tableau divisionnaire",
          "Luminaire réglette 120 cm", "Mise à la terre", "Interphone", "Prise téléphone",
          "Prise TV", "Bloc autonome d'éclairage de sécurité", "Colonne montante"},
         {}},
        {"m²",
         220,
         {"Peinture vinylique", "Peinture glycérophtalique", "Peinture pliolite",
          "Badigeon à la chaux", "Peinture antirouille", "Vernis"},
         {"sur murs", "sur plafonds", "sur menuiseries"}},
        {"U",
         45000,
         {"Regard de visite 60x60", "Regard de visite 100x100", "Regard avaloir",
          "Candélabre d'éclairage public 8 m", "Candélabre d'éclairage public 10 m",
          "Poteau d'incendie", "Bouche à clé", "Fosse septique"},
         {}},
        {"ml",
         1500,
         {"Canalisation en béton Ø300", "Canalisation en béton Ø400", "Canalisation en béton Ø500",
          "Canalisation en béton Ø600", "Canalisation en béton Ø800", "Bordure de trottoir T2",
          "Caniveau CS1", "Caniveau à grille"},
         {}},
        {"m²",
         650,
         {"Couche de fondation en tuf", "Couche de base en grave concassée",
          "Imprégnation au cut-back", "Béton bitumineux 0/14", "Trottoir en béton",
          "Pavé autobloquant", "Engazonnement", "Dallage en béton balayé"},
         {}},
    };
    for (const Family& f : families)
        for (const char* n : f.names) {
            const QString base = QString::fromUtf8(n);
            // A family without variants contributes its names as they are. Otherwise every name is
            // paired with every variant, so five names with four sizes make 20 items.
            if (f.variants.size() == 0) {
                add(base, f.unit, f.price);
                // Without this the bare name would still be followed by the variant loop, which
                // has nothing to do here; the split keeps bare and extended names from mixing.
                continue;
            }
            // Varies fastest, so the variants of one name stand next to each other and a limited
            // count can cut a name's series in the middle.
            for (const char* v : f.variants)
                add(base + QLatin1Char(' ') + QString::fromUtf8(v), f.unit, f.price);
        }
    // Kept in working order, because each item takes its details from the front of this list.
    const QStringList steps = list({"Fourniture", "Mise en œuvre", "Finition", "Nettoyage"});
    // Runs only after the catalog is complete, because the number of details follows from the
    // final position and not from the family.
    for (size_t i = 0; i < out.size(); ++i) {
        // Two to four details per item, varying along the catalog.
        const int n = 2 + int(i % 3);
        // The count goes 2, 3, 4 and starts again, so every item has the first two steps and only
        // each third one has the fourth. The largest count equals the size of the list; a higher
        // one would read past its end. For 200 items this makes 599 details.
        for (int d = 0; d < n; ++d)
            out[i].details << steps[d];
    }
    return out;
}

// Walks the table in order and makes one product per variant, stopping as soon as count is
// reached. The table holds fewer entries than the 300 asked for at scale 1, so the model has to
// take the size of the result as its product count.
std::vector<ProductItem> products(int count) {
    // Here a family without variants would produce nothing at all, unlike in worksCatalog. That is
    // why single products still have one entry, often just the packaging or unit in brackets.
    struct Family {
        const char* name;
        double price;
        std::initializer_list<const char*> variants;
    };
    // Names are not checked for duplicates in this function, so a variant must be unique within
    // its family and a family name must not be repeated with the same variant. New families are
    // best added at the end, since an insertion shifts the positions, and with them the prices, of
    // what follows.
    const Family families[] = {
        {"Ciment",
         750,
         {"CPJ 42.5 (sac 50 kg)", "CRS (sac 50 kg)", "CEM II 32.5 (sac 25 kg)", "blanc (sac 25 kg)",
          "en vrac (tonne)"}},
        {"Rond à béton HA", 1400, {"Ø6", "Ø8", "Ø10", "Ø12", "Ø14", "Ø16", "Ø20", "Ø25", "Ø32"}},
        {"Treillis soudé", 2600, {"TS 150x150 Ø5", "TS 200x200 Ø6", "TS 150x150 Ø6"}},
        {"Brique creuse", 32, {"8 trous", "12 trous", "de 10", "de 15"}},
        {"Parpaing", 60, {"de 10", "de 15", "de 20", "d'angle"}},
        {"Sable", 2200, {"de carrière 0/4 (m³)", "de mer (m³)", "de rivière (m³)", "fin (m³)"}},
        {"Gravier", 2500, {"3/8 (m³)", "8/15 (m³)", "15/25 (m³)", "25/40 (m³)"}},
        {"Tube PEHD", 240, {"Ø20", "Ø25", "Ø32", "Ø40", "Ø50", "Ø63", "Ø75", "Ø90"}},
        {"Tube PVC", 380, {"Ø40", "Ø50", "Ø75", "Ø110", "Ø125", "Ø160", "Ø200", "Ø250"}},
        {"Coude PVC", 90, {"Ø40", "Ø50", "Ø75", "Ø110", "Ø125", "Ø160"}},
        {"Té PVC", 120, {"Ø40", "Ø50", "Ø75", "Ø110", "Ø125", "Ø160"}},
        {"Câble R2V", 95, {"1,5 mm²", "2,5 mm²", "4 mm²", "6 mm²", "10 mm²", "16 mm²", "25 mm²"}},
        {"Fil électrique H07V-U", 35, {"1,5 mm²", "2,5 mm²", "4 mm²"}},
        {"Gaine ICTA", 30, {"Ø16", "Ø20", "Ø25", "Ø32"}},
        {"Disjoncteur", 900, {"10 A", "16 A", "20 A", "32 A", "différentiel 30 mA"}},
        {"Interrupteur", 250, {"simple", "double", "va-et-vient", "étanche"}},
        {"Prise", 280, {"2P+T", "étanche", "téléphone", "TV"}},
        {"Peinture vinylique",
         5200,
         {"blanc (25 kg)", "beige (25 kg)", "gris (25 kg)", "ivoire (25 kg)"}},
        {"Peinture glycéro", 3900, {"blanc (5 kg)", "gris (5 kg)", "vert (5 kg)", "marron (5 kg)"}},
        {"Carreau granito", 650, {"20x20", "30x30", "40x40"}},
        {"Carreau grès cérame", 1200, {"30x30", "40x40", "45x45", "60x60"}},
        {"Faïence", 1100, {"20x25 blanche", "25x40 décor", "20x20 bleue"}},
        {"Colle carrelage", 1300, {"(sac 25 kg)", "flexible (sac 25 kg)"}},
        {"Plâtre", 650, {"de construction (sac 40 kg)", "fin (sac 25 kg)"}},
        {"Chaux", 500, {"vive (sac 25 kg)", "éteinte (sac 25 kg)"}},
        {"Madrier", 2800, {"4 m", "5 m", "6 m"}},
        {"Planche de coffrage", 900, {"4 m", "5 m"}},
        {"Chevron", 750, {"4 m", "5 m"}},
        {"Contreplaqué", 4200, {"10 mm", "15 mm", "18 mm"}},
        {"Clous", 220, {"50 mm (kg)", "70 mm (kg)", "100 mm (kg)", "120 mm (kg)"}},
        {"Fil à ligaturer", 260, {"(kg)", "recuit (kg)"}},
        {"Étai métallique", 3500, {"3 m", "4 m"}},
        {"Membrane bitumineuse", 5800, {"SBS 4 mm (rouleau)", "armée 3 mm (rouleau)"}},
        {"Liège", 1900, {"4 cm (m²)", "6 cm (m²)"}},
        {"Polystyrène", 800, {"4 cm (m²)", "8 cm (m²)"}},
        {"Gasoil", 29, {"(litre)"}},
        {"Huile moteur", 950, {"15W40 (litre)", "hydraulique (litre)"}},
        {"Robinet", 900, {"d'arrêt 1/2", "d'arrêt 3/4", "mélangeur lavabo", "mélangeur évier"}},
        {"Lavabo", 6500, {"sur colonne", "suspendu"}},
        {"WC", 9500, {"à l'anglaise complet", "à la turque"}},
        {"Évier inox", 7800, {"simple bac", "double bac"}},
        {"Chauffe-eau", 24000, {"gaz 10 l", "électrique 80 l"}},
        {"Regard préfabriqué", 6500, {"40x40", "60x60", "100x100"}},
        {"Buse béton", 4800, {"Ø300", "Ø400", "Ø500", "Ø600", "Ø800"}},
        {"Bordure", 650, {"T2", "T3", "CS1"}},
        {"Pavé autobloquant", 1600, {"6 cm (m²)", "8 cm (m²)"}},
        {"Bitume", 120, {"cut-back (kg)", "émulsion (kg)"}},
        {"Tuf", 900, {"(m³)"}},
        {"Grave concassée", 2100, {"0/31.5 (m³)"}},
        {"Porte isoplane", 9000, {"70x210", "80x210", "90x210"}},
        {"Serrure", 1500, {"à larder", "à canon", "de sûreté"}},
        {"Paumelle", 180, {"100 mm", "120 mm", "140 mm"}},
        {"Vis", 400, {"à bois (boîte)", "autoforeuses (boîte)"}},
        {"Cheville", 300, {"Ø6 (boîte)", "Ø8 (boîte)", "Ø10 (boîte)"}},
        {"Disque à tronçonner", 250, {"115 mm", "230 mm"}},
        {"Brouette", 6500, {"renforcée"}},
        {"Pelle", 900, {"ronde", "carrée"}},
        {"Casque de chantier", 600, {"blanc", "jaune"}},
        {"Gants de travail", 250, {"(paire)", "cuir (paire)"}},
        {"Bottes de chantier", 1800, {"(paire)"}},
        {"Adjuvant",
         1500,
         {"plastifiant (bidon 5 l)", "hydrofuge (bidon 5 l)", "accélérateur (bidon 5 l)"}},
        {"Huile de décoffrage", 2400, {"(bidon 20 l)"}},
        {"Grillage",
         4500,
         {"avertisseur (rouleau)", "galvanisé (rouleau)", "de clôture (rouleau)"}},
        {"Vitre", 1800, {"claire 4 mm (m²)", "claire 6 mm (m²)", "martelée (m²)"}},
        {"Profilé aluminium", 2600, {"dormant", "ouvrant", "traverse"}},
        {"Tube carré", 1400, {"20x20", "30x30", "40x40", "60x60"}},
        {"Cornière", 1200, {"30x30", "40x40", "50x50"}},
        {"Fer plat", 900, {"30x5", "40x5"}},
        {"Électrode de soudure", 1600, {"Ø2,5 (boîte)", "Ø3,2 (boîte)"}},
        {"Luminaire", 2500, {"réglette 120 cm", "hublot étanche", "applique murale"}},
        {"Lampe LED", 350, {"9 W", "12 W", "18 W"}},
        {"Tableau électrique", 6500, {"8 modules", "13 modules", "26 modules"}},
        {"Compteur d'eau", 4200, {"Ø15", "Ø20"}},
        {"Mortier colle", 1100, {"(sac 25 kg)"}},
        {"Enduit de façade", 1700, {"(sac 25 kg)"}},
        {"Mastic", 700, {"silicone", "acrylique"}},
        {"White spirit", 550, {"(litre)"}},
        {"Rouleau de peinture", 450, {"180 mm", "230 mm"}},
        {"Pinceau", 200, {"40 mm", "60 mm", "80 mm"}},
    };
    std::vector<ProductItem> out;
    for (const Family& f : families)
        for (const char* v : f.variants) {
            // Tested before each addition, so the result never exceeds count, and a count of zero
            // returns an empty list.
            if (int(out.size()) >= count) return out;
            // The price of a variant drifts a little along its family.
            const double factor = 1.0 + 0.15 * double(out.size() % 5);
            out.push_back({QString::fromUtf8(f.name) + QLatin1Char(' ') + QString::fromUtf8(v),
                           f.price * factor});
        }
    // Reached when the table ends before the count is exceeded; the list is then returned without
    // filling it up.
    return out;
}

} // namespace dalu::seed::vocab
