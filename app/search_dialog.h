// The search dialog: the category menu and the area code.
#pragma once

// Asks for a category and an area code; returns the category (0 = all).
float SearchDialog();
