// What the web page's start-up takes from the page's parts (pc/web/).
#pragma once

// Ends the run with the settings message when the page's address sets
// something that means nothing in a page (PC_DISPLAY, PC_DUMP...).
void page_refuseSettings(void);

// The wait of each open for reading (files_onOpen): until the page has the
// file or knows it will not come.
void page_waitForFile(const char* dosName);
