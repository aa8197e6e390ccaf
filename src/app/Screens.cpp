/*
 * Sets up the work areas by calling one registration function for each, from projects and
 * statements to purchases, treasury and workers. The calls run one after the other in the order
 * written and return nothing that is checked here, with the archive mode's actions last.
 */
#include "app/Screens.h"

#include "maintenance/ArchiveMode.h"
#include "maintenance/IdentiteScreen.h"
#include "projects/ProjetScreen.h"
#include "projects/TravauxScreen.h"
#include "purchases/AchatScreen.h"
#include "purchases/EtatProduitScreen.h"
#include "purchases/ProduitScreen.h"
#include "shell/JournalScreen.h"
#include "statements/SituationScreen.h"
#include "treasury/ComptesScreen.h"
#include "treasury/ImpayesScreen.h"
#include "treasury/MouvementScreen.h"
#include "treasury/RecapScreen.h"
#include "treasury/TvaScreen.h"
#include "workers/OuvrierScreen.h"
#include "workers/TravauxOuvrierScreen.h"

namespace dalu {

// To join this list a new area needs its header included above and its call added here.
void registerProgramScreens() {
    registerTravauxScreen();
    registerProjetScreen();
    registerSituationScreen();
    registerIdentiteScreen();
    registerComptesScreen();
    registerMouvementScreen();
    registerRecapScreen();
    registerOuvrierScreen();
    registerTravauxOuvrierScreen();
    registerAchatScreen();
    registerProduitScreen();
    registerEtatProduitScreen();
    registerJournalScreen();
    registerImpayesScreens();
    registerTvaScreen();
    ArchiveMode::registerActions();
}

} // namespace dalu
