set(GRAMBLE_WORD_TESTS dictionary_test.cpp letters_test.cpp word_rules_test.cpp)
