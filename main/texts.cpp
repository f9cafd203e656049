// The intro's texts in its four languages, as code page 437 bytes; each
// literal with accented letters or signs names them in a comment.  Rows
// in Language order: Euskara, Castellano, Français, English.
#include "main/texts.h"

// The loading messages; entry 2 has the one %s (the kernel version), entry 7
// is the question asked when the video mode cannot be set.
const char* const loadingTexts[4][8] = {
    {
        // Euskara
        "\xFE Borvint Party 7ko Gonbidapen Introa irakurtzen  - KOLMAR demotaldea\n\n",  // ■ FEh
        "\n\t\xFA Indoor Music System 0.6.g hasieratzen... ",  // · FAh
        "Ondo.\n\t\xFA KOLMAR VESA kernel %s hasieratzen... ",  // · FAh
        "Ondo.\n\t\xFA Varnex 3.38 3D Motorra hasieratzen... ",  // · FAh
        "Jajaja! ;-)\n\t\xFA Datuak irakurtzen... ",  // · FAh
        "Ondo.\n\t\xFA Musika irakurtzen... ",  // · FAh
        "Ondo.\n",
        "\nEzinezkoa 320x240x16bit modua jartzea.\nESC ateratzeko, edo beste edozein tekla emulazioa saiatzeko.\n",
    },
    {
        // Castellano
        "\xFE Cargando Intro de Invitaci\xA2n de la Borvint Party 7  por  KOLMAR demogroup\n\n",  // ■ FEh, ó A2h
        "\n\t\xFA Inicializando Indoor Music System 0.6.g ... ",  // · FAh
        "Bien.\n\t\xFA Inicializando KOLMAR VESA kernel %s... ",  // · FAh
        "Bien.\n\t\xFA Inicializando Varnex 3D Engine 3.38... ",  // · FAh
        "Jajaja! ;-)\n\t\xFA Cargando datos... ",  // · FAh
        "Bien.\n\t\xFA Cargando m\xA3sica... ",  // · FAh, ú A3h
        "Bien.\n",
        "\nImposible poner modo 320x240x16bit.\nESC para salir, o cualquier otra tecla para intentar emulaci\xA2n.\n",  // ó A2h
    },
    {
        // Français
        "\xFE En chargeant la Invitation Intro de la Borvint Party 7 par KOLMAR demogroup\n\n",  // ■ FEh
        "\n\t\xFA En Initiant le Indoor Music System 0.6.g ... ",  // · FAh
        "D'accord.\n\t\xFA En Initiant le KOLMAR VESA kernel %s... ",  // · FAh
        "D'accord.\n\t\xFA En Initiant le Varnex 3D Engine 3.38... ",  // · FAh
        "Jajaja! ;-)\n\t\xFA En lirant la info... ",  // · FAh
        "D'accord.\n\t\xFA En lirant le fichier de musique... ",  // · FAh
        "D'accord.\n",
        "\nOn ne peut pas mis le mode 320x240x16bit.\nESC pour sortir, ou n'importe lequel clavier pour essayer la emulation.\n",
    },
    {
        // English
        "\xFE Loading Borvint Party 7 Invitation Intro  by  KOLMAR demogroup\n\n",  // ■ FEh
        "\n\t\xFA Initializing Indoor Music System 0.6.g ... ",  // · FAh
        "Ok.\n\t\xFA Initializing KOLMAR VESA kernel %s... ",  // · FAh
        "Ok.\n\t\xFA Initializing Varnex 3D Engine 3.38... ",  // · FAh
        "Jajaja! ;-)\n\t\xFA Loading data... ",  // · FAh
        "Ok.\n\t\xFA Loading music... ",  // · FAh
        "Ok.\n",
        "\nUnable to set 320x240x16bit mode.\nPress ESC to exit, or any other key to try emulation.\n",
    },
};

// The three invitation lines of the title.
const char* const titleTexts[4][3] = {
    {
        // Euskara
        "Quarvins eta KOLMARek",
        "atseginez gonbidatzen",
        "zaituztete ...",
    },
    {
        // Castellano
        "Quarvins y KOLMAR",
        "se complacen en",
        "invitaros a ...",
    },
    {
        // Français
        "Quarvins et KOLMAR",
        "se pla\x8Csent en",  // î 8Ch
        "vous inviter \x85 ...",  // à 85h
    },
    {
        // English
        "Quarvins and KOLMAR",
        "are pleased to",
        "invite you to ...",
    },
};

// The words over the particle field.
const char* const featureWords[4][15] = {
    {
        // Euskara
        "sarea denentzat",
        "TB kate pribatua",
        "jokuak sarean",
        "pantaila erraldoiak",
        "5.000 m2",
        "500 ordenadoretik gora",
        "dutxa beroak ;-)",
        "internet",
        "lehiaketak",
        "soinu watio ASKO",
        "sarrera doan... EZ!",
        "demoak",
        "introak",
        "moduluak",
        "grafikoak",
    },
    {
        // Castellano
        "red para todos",
        "canal privado de TV",
        "juegos en red",
        "pantallas gigantes",
        "5.000 m2",
        "m\xA0s de 500 ordenadores",  // á A0h
        "duchas calientes ;-)",
        "internet",
        "concursos",
        "MUCHOS watios de sonido",
        "entradas gratis... NO!",
        "demos",
        "intros",
        "m\xA2" "dulos",  // ó A2h
        "gr\xA0" "ficos",  // á A0h
    },
    {
        // Français
        "r\x82seau pour tous",  // é 82h
        "cha\x8Cne priv\x82" "e de TV",  // î 8Ch, é 82h
        "jeus en r\x82seau",  // é 82h
        "\x82" "crans g\x82" "ants",  // é 82h
        "5.000 m2",
        "plus de 500 ordinateurs",
        "douches chaudes ;-)",
        "internet",
        "concours",
        "BEAUCOUP de watts de son",
        "entr\x82" "e gratis... NON!",  // é 82h
        "demos",
        "intros",
        "modules",
        "graphiques",
    },
    {
        // English
        "net for everybody",
        "private TV channel",
        "net games",
        "giant screens",
        "5.000 m2",
        "more than 500 computers",
        "hot showers ;-)",
        "internet",
        "competitions",
        "LOTS of sound watts",
        "free ticket... NO!",
        "demos",
        "intros",
        "modules",
        "graphics",
    },
};

// The information lines over the photographs; entry 10 is the party's web address.
const char* const infoTexts[4][11] = {
    {
        // Euskara
        "Partya Ostreviako",
        "Carvelko Belodromoan",
        "(Mendara)",
        "ospatuko da",
        "1999ko Uztailaren",
        "23, 24 eta 25",
        "egunetan",
        "Informazio osoa",
        "QB7_EUS.NFOn",
        "edo Interneten",
        "http://www.borvintparty.example/",
    },
    {
        // Castellano
        "La Party se celebrar\xA0",  // á A0h
        "en el Vel\xA2" "dromo",  // ó A2h
        "de Carvel de Ostrevia-",
        "Sant Orla (Mendara)",
        "los d\xA1" "as",  // í A1h
        "23, 24 y 25",
        "de Julio de 1999",
        "Podr\xA0s encontrar",  // á A0h
        "informaci\xA2n completa en",  // ó A2h
        "QB7_ESP.NFO o en Internet",
        "http://www.borvintparty.example/",
    },
    {
        // Français
        "La Party se c\x82l\x82" "brera",  // é 82h
        "au v\x82lodrome",  // é 82h
        "de Carvel de Ostrevia-",
        "Sant Orla (Mendara)",
        "les jours",
        "23, 24 et 25",
        "de juillet de 1999",
        "Vous pouvez rencontrer",
        "plus de info au",
        "QB7_FRA.NFO ou en internet",
        "http://www.borvintparty.example/",
    },
    {
        // English
        "The Party will be held",
        "in the Velodromun",
        "of Carvel of Ostrevia-",
        "Sant Orla (Mendara)",
        "in the 23th,",
        "24th and 25th",
        "July 1999",
        "You'll find more",
        "info in the file",
        "QB7_ENG.NFO or internet",
        "http://www.borvintparty.example/",
    },
};

// The closing text: title, seven credit lines (invented names), farewell.
const char* const closingTexts[4][9] = {
    {
        // Euskara
        "Borvint Party 7 Gonbidapen Introa\n\tKOLMAR demotaldea 1999\n\n",
        "Kodea......... Unai Larreta, Jon Zabalegi, Peio Arantzeta\n",
        "Musika........ Xabier Ormaetxe\n",
        "Grafikoak..... Ane Goikoetxea, Borvint Party\n",
        "Laguntza...... Maite Urkiola, Irati Beloki\n",
        "Player........ Orrin Velt, Dario Maszek\n",
        "PMODE/W....... Tobias Renk eta Elmar Stade.\n",
        "Eskerrak...... Gorka Ibarluzea, eta Borvint Partyko antolatzaile guztiei.\n",
        "\nBorvint Party 7an ikusiko gara,\n1999ko Uztailaren 23tik 25ra Ostrevian.\n",
    },
    {
        // Castellano
        "Borvint Party 7 Intro de Invitaci\xA2n\n\tpor KOLMAR demogroup 1999\n\n",  // ó A2h
        "C\xA2" "digo........ Unai Larreta, Jon Zabalegi, Peio Arantzeta\n",  // ó A2h
        "M\xA3sica........ Xabier Ormaetxe\n",  // ú A3h
        "Gr\xA0" "ficos...... Ane Goikoetxea, Borvint Party\n",  // á A0h
        "Apoyo moral... Maite Urkiola, Irati Beloki\n",
        "Player........ Orrin Velt, Dario Maszek\n",
        "PMODE/W....... Tobias Renk and Elmar Stade.\n",
        "Gracias....... Gorka Ibarluzea, y todos los organizadores de la Borvint Party\n",
        "\nNos vemos en la Borvint Party 7,\nque se celebrar\xA0 en Ostrevia-Sant Orla los d\xA1" "as 23-25 de Julio de 1999.\n",  // á A0h, í A1h
    },
    {
        // Français
        "Borvint Party 7 Invitation Intro\n\tpar KOLMAR demogroup 1999\n\n",
        "Code.................. Unai Larreta, Jon Zabalegi, Peio Arantzeta\n",
        "Musique............... Xabier Ormaetxe\n",
        "Graphiques............ Ane Goikoetxea, Borvint Party\n",
        "Appui................. Maite Urkiola, Irati Beloki\n",
        "Player................ Orrin Velt, Dario Maszek\n",
        "PMODE/W............... Tobias Renk et Elmar Stade.\n",
        "Remerciements......... Gorka Ibarluzea, et tous les organizateurs de la Borvint Party.\n",
        "\nNous nous voyerons \x85 la Borvint Party 7,\nqu'on c\x82l\x82" "brera \x85 Ostrevia-Sant Orla le 23-25i\x82me de juillet de 1999.\n",  // à 85h, é 82h
    },
    {
        // English
        "Borvint Party 7 Invitation Intro\n\tby KOLMAR demogroup 1999\n\n",
        "Code.......... Unai Larreta, Jon Zabalegi, Peio Arantzeta\n",
        "Music......... Xabier Ormaetxe\n",
        "Graphics...... Ane Goikoetxea, Borvint Party\n",
        "Support....... Maite Urkiola, Irati Beloki\n",
        "Player........ Orrin Velt, Dario Maszek\n",
        "PMODE/W....... Tobias Renk and Elmar Stade.\n",
        "Thanx......... Gorka Ibarluzea, and all Borvint Party organizers.\n",
        "\nSee you at Borvint Party 7,\nto be held in Ostrevia-Sant Orla on the 23-25th July 1999.\n",
    },
};
