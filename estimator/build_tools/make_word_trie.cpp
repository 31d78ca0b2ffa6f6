// Builds the tree of the estimator's built-in word lists and writes its image to the file named
// on the command line. Run by the build: the program then reads the tree in place from its own
// file instead of building it at every start and holding it in the heap.
#include "estimator/frequency_lists.h"
#include "estimator/word_trie.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

using namespace trelvane::estimator;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_word_trie IMAGE\n");
        return 2;
    }
    const std::vector<FrequencyList> lists = splitFrequencyLists();
    QStringList names;
    for (const FrequencyList &list : lists) {
        names.append(list.name);
    }
    const QByteArray image = trieOfLists(lists).toImage(names);
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(image) != image.size() ||
        !out.flush()) {
        std::fprintf(stderr, "make_word_trie: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
