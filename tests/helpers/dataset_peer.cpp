// A second process on a table, for the dataset's sharing tests.
//
//   dataset_peer hold TABLE RECNO   edit row RECNO (physical) and keep its lock; prints
//                                   "held" and waits for a line on stdin, then cancels
//   dataset_peer append TABLE NOM   appends a row with that name through a dataset
//   dataset_peer delete TABLE RECNO deletes row RECNO (physical) through a dataset
#include <cstdio>
#include <iostream>
#include <string>

#include "dbf/dataset/dbf_dataset.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string command = argv[1];
  try {
    dbf::TDbfDataset ds;
    ds.SetTableName(argv[2]);
    ds.Open();
    if (command == "hold") {
      const int recno = std::stoi(argv[3]);
      while (!ds.Eof() && ds.PhysicalRecNo() != recno) ds.Next();
      ds.Edit();
      std::cout << "held" << std::endl;
      std::string line;
      std::getline(std::cin, line);
      ds.Cancel();
    } else if (command == "append") {
      ds.Insert();
      ds.FieldByName("NOM")->SetText(argv[3]);
      ds.Post();
      std::cout << "appended" << std::endl;
    } else if (command == "delete") {
      const int recno = std::stoi(argv[3]);
      while (!ds.Eof() && ds.PhysicalRecNo() != recno) ds.Next();
      ds.Delete();
      std::cout << "deleted" << std::endl;
    } else {
      return 2;
    }
    ds.Close();
  } catch (const std::exception& e) {
    std::cout << "error: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
