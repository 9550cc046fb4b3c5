#!/usr/bin/perl
# Writes the .xls fixtures of the workbook tests with an independent writer
# (Spreadsheet::WriteExcel). Run from this folder: perl make_fixtures.pl
use strict;
use warnings;
use utf8;
use Spreadsheet::WriteExcel;

# cells.xls: two sheets; the first holds texts, numbers, dates, formulas, blanks and
# accented and non-Latin text, the second must never be read.
{
    my $book = Spreadsheet::WriteExcel->new('cells.xls') or die "cells.xls: $!";
    my $sheet = $book->add_worksheet('Targets');
    my $date = $book->add_format(num_format => 'dd/mm/yyyy');
    $sheet->write_string(0, 0, 'Title');
    $sheet->write_string(0, 1, 'Référence');
    $sheet->write_string(0, 3, 'after a blank');
    $sheet->write_number(1, 0, 3);
    $sheet->write_number(1, 1, 2.5);
    $sheet->write_number(1, 2, -4);
    $sheet->write_number(1, 3, 0.1);
    $sheet->write_number(1, 4, 1234567);
    $sheet->write_string(1, 5, '007');
    $sheet->write_date_time(2, 0, '2024-03-05T', $date);
    $sheet->write_string(3, 0, 'Crème brûlée, œuf, Ærø');
    $sheet->write_string(3, 1, 'Gebruiker geïdentificeerd, één');
    $sheet->write_string(3, 2, 'Ωμέγα Кириллица 血液');
    $sheet->write_string(5, 1, 'x' x 300);
    $sheet->write_string(6, 0, 'Title'); # the same text again: one shared string
    # Formulas with the results Excel would have stored; a date with a time; a time.
    $sheet->write_formula(7, 0, '=1+2', undef, 3);
    $sheet->write_formula(7, 1, '=B2*3', undef, 7.5);
    $sheet->write_formula(7, 2, '="Res"&"ult"', undef, 'Result');
    $sheet->write_date_time(7, 3, '2024-03-05T08:09:10',
                            $book->add_format(num_format => 'dd/mm/yyyy hh:mm:ss'));
    $sheet->write_date_time(7, 4, 'T08:09:10', $book->add_format(num_format => 'hh:mm:ss'));
    # A boolean and an error value: the writer has no call for them, so their
    # BOOLERR records (row, column, format 15, value, is-error) go in as they are.
    $sheet->_append(pack('vvvvvCC', 0x0205, 8, 7, 5, 15, 1, 0));    # TRUE
    $sheet->_append(pack('vvvvvCC', 0x0205, 8, 6, 5, 15, 0x07, 1)); # #DIV/0!
    my $second = $book->add_worksheet('Other');
    $second->write_string(0, 0, 'second sheet');
    $book->close();
}

# rows2000.xls: 2 000 rows of five columns, accented text and numbers as text.
{
    my $book = Spreadsheet::WriteExcel->new('rows2000.xls') or die "rows2000.xls: $!";
    my $sheet = $book->add_worksheet();
    for my $r (0 .. 1999) {
        $sheet->write_string($r, 0, "row $r");
        $sheet->write_string($r, 1, "été $r");
        $sheet->write_string($r, 2, sprintf('%05d', $r));
        $sheet->write_string($r, 4, 'ok');
    }
    $book->close();
}

# empty-texts.xls: empty text cells (shared strings of no characters) between
# filled ones; the second sheet is the active one, the first in order is read.
{
    my $book = Spreadsheet::WriteExcel->new('empty-texts.xls') or die "empty-texts.xls: $!";
    my $sheet = $book->add_worksheet('Targets');
    $sheet->write_string(0, 0, 'Lot');
    $sheet->write_string(0, 1, '');
    $sheet->write_string(0, 2, 'Level');
    $sheet->write_string(1, 0, '');
    $sheet->write_string(1, 1, 'L2');
    $sheet->write_number(1, 2, 2);
    $sheet->write_string(2, 0, '');
    my $active = $book->add_worksheet('Active');
    $active->write_string(0, 0, 'active sheet');
    $active->activate();
    $book->close();
}

# formats.xls: one number, 45356.3403935185 (05/03/2024 08:10:10), under many
# number formats, one per row: column A names the format, column B holds the
# number. formats-1904.xls: the same day in the 1904 date system.
{
    my @formats = ('General', '0.00', 'dd/mm/yyyy', 'd-mmm-yy', '[$-409]mmmm d, yyyy',
                   'yyyy-mm-dd hh:mm', 'h:mm', '[h]:mm:ss', 'mm:ss', '"day "0', '\d0',
                   '[Red]0.0;[Blue]-0.0', '#,##0 "mm"', 'h:mm AM/PM');
    for my $file ('formats.xls', 'formats-1904.xls') {
        my $book = Spreadsheet::WriteExcel->new($file) or die "$file: $!";
        $book->set_1904() if $file =~ /1904/;
        my $sheet = $book->add_worksheet();
        for my $r (0 .. $#formats) {
            $sheet->write_string($r, 0, $formats[$r]);
            $sheet->write_date_time($r, 1, '2024-03-05T08:10:10',
                                    $book->add_format(num_format => $formats[$r]));
        }
        $book->close();
    }
}
