set(GRAMBLE_WORD_SOURCES dictionary.cpp letters.cpp word_rules.cpp)
